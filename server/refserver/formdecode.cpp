/*
 * Turns raw request bytes into text and into maps of names and values. ParseForm and ParseQuery
 * first cut the bytes into pieces and only then decode them through DecodeValue and PercentDecode,
 * so an encoded "%26" can never cut a value. A failure at any level gives an empty optional, and
 * the two parsers also write *error, which must not be null.
 */
#include "refserver/formdecode.h"

#include <QList>
#include <QStringDecoder>

namespace lumvex::refserver {
namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<QByteArray> PercentDecode(const QByteArray& raw)
{
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != '%') {
            out.append(raw[i]);
            continue;
        }
        // Both digits must exist: "%4" has size 2 and 0 + 2 >= 2 fails, while "%41" has size 3 and
        // passes.
        if (i + 2 >= raw.size())
            return std::nullopt;
        const int hi = hexValue(raw[i + 1]), lo = hexValue(raw[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out.append(char(hi * 16 + lo));
        // Skips the digits, so output is not decoded again: "%2541" becomes "%41", not "A".
        i += 2;
    }
    return out;
}

std::optional<QString> DecodeValue(const QByteArray& raw)
{
    const std::optional<QByteArray> bytes = PercentDecode(raw);
    if (!bytes)
        return std::nullopt;
    // Stateless makes a sequence cut short at the end an error instead of being held for a next
    // call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(*bytes);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

std::optional<QMap<QString, QString>> ParseForm(const QByteArray& body, const QStringList& names,
                                                const QStringList& required, QString* error)
{
    // A list keeps the order of arrival, so last() below is the field just before the current
    // piece.
    QList<QPair<QString, QByteArray>> raw;
    for (const QByteArray& piece : body.split('&')) {
        const qsizetype eq = piece.indexOf('=');
        const QString name = eq < 0 ? QString() : QString::fromLatin1(piece.left(eq));
        // With names user and pass, "user=x&y=1&pass=p&user=z" gives user "x&y=1" and pass
        // "p&user=z": y is unknown and the second user was already seen.
        bool starts = eq > 0 && names.contains(name);
        for (const auto& [seen, value] : raw)
            starts = starts && seen != name;
        if (starts) {
            raw.append({name, piece.mid(eq + 1)});
        } else if (!raw.isEmpty()) {
            raw.last().second += '&' + piece;
        } else {
            *error = QStringLiteral("the form does not start with a known field");
            return std::nullopt;
        }
    }
    QMap<QString, QString> fields;
    for (const auto& [name, value] : raw) {
        const std::optional<QString> decoded = DecodeValue(value);
        if (!decoded) {
            *error = QStringLiteral("field %1 is not percent-encoded UTF-8").arg(name);
            return std::nullopt;
        }
        fields.insert(name, *decoded);
    }
    // An empty value is enough; only an absent field fails.
    for (const QString& name : required) {
        if (!fields.contains(name)) {
            *error = QStringLiteral("field %1 is missing").arg(name);
            return std::nullopt;
        }
    }
    return fields;
}

std::optional<QMap<QString, QString>> ParseQuery(const QByteArray& query, QString* error)
{
    QMap<QString, QString> params;
    for (const QByteArray& piece : query.split('&')) {
        if (piece.isEmpty())
            continue;
        const qsizetype eq = piece.indexOf('=');
        const std::optional<QString> name = DecodeValue(eq < 0 ? piece : piece.left(eq));
        const std::optional<QString> value = DecodeValue(eq < 0 ? QByteArray() : piece.mid(eq + 1));
        if (!name || !value) {
            *error = QStringLiteral("the query is not percent-encoded UTF-8");
            return std::nullopt;
        }
        // QMap::insert would replace the earlier value. Later repeats are still decoded above, so
        // a malformed one fails the query.
        if (!params.contains(*name))
            params.insert(*name, *value);
    }
    return params;
}

} // namespace lumvex::refserver
