// The text splitting rule behind every reply and catalogue field: pieces and separators
// put back together give the text less its dropped empty pieces, no piece holds the
// separator, and values joined with a separator they do not touch split back into
// exactly those values.
#include "common/textsplit.h"
#include "fuzzsupport.h"

using namespace lumvex;

namespace {

constexpr int kMaxValues = 12;

bool SharesACharacter(const QString& text, const QString& separator)
{
    for (const QChar c : separator) {
        if (text.contains(c))
            return true;
    }
    return false;
}

// Occurrences SplitPieces steps over: left to right, each search starting after the last.
qsizetype Occurrences(const QString& text, const QString& separator)
{
    qsizetype count = 0;
    for (qsizetype at = text.indexOf(separator); at >= 0;
         at = text.indexOf(separator, at + separator.size()))
        ++count;
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> parts = fuzz::Parts(fuzz::Bytes(data, size), kMaxValues + 1);
    const QString separator = QString::fromUtf8(parts[0]);
    const QString text = parts.size() > 1 ? QString::fromUtf8(parts[1]) : QString();

    const QStringList pieces = SplitPieces(text, separator);
    if (separator.isEmpty()) {
        FUZZ_CHECK(pieces.isEmpty());
        return 0;
    }
    FUZZ_CHECK(!pieces.isEmpty());
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        FUZZ_CHECK(!pieces[i].contains(separator));
        FUZZ_CHECK(i == pieces.size() - 1 || !pieces[i].isEmpty());
    }
    // Every separator found either ends a kept piece or an empty one that was dropped.
    const qsizetype found = Occurrences(text, separator);
    const qsizetype dropped = found - (pieces.size() - 1);
    FUZZ_CHECK(dropped >= 0);
    FUZZ_CHECK(pieces.join(separator).size() == text.size() - dropped * separator.size());
    if (dropped == 0)
        FUZZ_CHECK(pieces.join(separator) == text);

    const auto slots = SplitIntoSlots<5>(text, separator);
    for (qsizetype i = 0; i < 5; ++i)
        FUZZ_CHECK(slots[i] == (i < pieces.size() ? pieces[i] : QString()));

    // The remaining parts as field values, joined and split again.
    QStringList values;
    for (qsizetype i = 1; i < parts.size(); ++i)
        values.append(QString::fromUtf8(parts[i]));
    if (values.isEmpty())
        return 0;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (SharesACharacter(values[i], separator) ||
            (values[i].isEmpty() && i < values.size() - 1))
            return 0;
    }
    FUZZ_CHECK(SplitPieces(values.join(separator), separator) == values);
    return 0;
}
