/*
 * Splits text in one forward scan: "a,,b," on "," gives "a", "b" and a final empty piece.
 */
#include "common/textsplit.h"

namespace lumvex {

QStringList SplitPieces(const QString& text, const QString& separator)
{
    QStringList pieces;
    // An empty separator would match without advancing, looping forever.
    if (separator.isEmpty())
        return pieces;
    qsizetype start = 0;
    for (;;) {
        const qsizetype at = text.indexOf(separator, start);
        if (at < 0)
            break;
        if (at > start)
            pieces.append(text.mid(start, at - start));
        start = at + separator.size();
    }
    pieces.append(text.mid(start));
    return pieces;
}

} // namespace lumvex
