/*
 * Finds the first argument of a call that exceeds the size limits and reports its position and a
 * description of its size. It needs neither the method nor its interface, so turning the position
 * into an argument name is left to the caller.
 */
#include "helper/callerlimits.h"

#include <QByteArray>
#include <QStringList>

namespace lumvex::helper {

namespace {

// Measures strings, byte arrays and string lists; other types pass. Sizes equal to the limit are
// accepted: a list of 32 entries fits, one of 33 gives "33 entries".
std::optional<QString> tooBig(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        if (const qsizetype n = value.toString().size(); n > kMaxArgumentLength)
            return QStringLiteral("%1 characters").arg(n);
        break;
    case QMetaType::QByteArray:
        if (const qsizetype n = value.toByteArray().size(); n > kMaxArgumentLength)
            return QStringLiteral("%1 bytes").arg(n);
        break;
    case QMetaType::QStringList: {
        const QStringList list = value.toStringList();
        if (list.size() > kMaxListLength)
            return QStringLiteral("%1 entries").arg(list.size());
        // An entry is held to the same limit as a single string, and the first one above it ends
        // the search.
        for (const QString& item : list)
            if (item.size() > kMaxArgumentLength)
                return QStringLiteral("an entry of %1 characters").arg(item.size());
        break;
    }
    default:
        break;
    }
    return std::nullopt;
}

} // namespace

std::optional<Oversized> OversizedArgument(const QList<QVariant>& arguments)
{
    // The index counts from 0, so an oversized third argument is reported as 2. Later arguments
    // are not looked at.
    for (qsizetype i = 0; i < arguments.size(); ++i)
        if (std::optional<QString> size = tooBig(arguments.at(i)))
            return Oversized{i, std::move(*size)};
    return std::nullopt;
}

} // namespace lumvex::helper
