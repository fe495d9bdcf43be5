/*
 * Orders line rows by a chosen column and picks the paint of a cell from its delay. Both uses read
 * the delay text through the same strict integer parser, but they treat text that is not a number
 * differently: sorting gives it a fixed key, painting counts it as 0.
 */
#include "catalogue/linesort.h"

#include <limits>

namespace lumvex {

// Accepts an optional sign followed by ASCII digits only; blanks, a lone sign or a value outside
// 32 bits give no result.
std::optional<qint32> ParseDecimalInt(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    if (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-')) {
        negative = text[0] == QLatin1Char('-');
        i = 1;
    }
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        // The limit is one above the maximum so that "-2147483648" can pass; the range test after
        // negation rejects "2147483648". Stopping here also keeps the 64-bit value from
        // overflowing on long input.
        if (value > qint64(std::numeric_limits<qint32>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(value);
}

LineSortKey SortKeyOf(const LineRow& row, int column)
{
    switch (column) {
    case kDelayColumn:
        if (const auto ms = ParseDecimalInt(row.delay))
            return qint64(*ms);
        return kUnmeasuredDelayKey;
    case kOnlineRateColumn:
        return row.onlineRate;
    default:
        return row.name;
    }
}

// Never returns 0: equal keys, or keys of different kinds, give -1 ascending and 1 descending.
int CompareSortKeys(const LineSortKey& a, const LineSortKey& b, Qt::SortOrder direction)
{
    bool greater = false;
    if (a.index() == 0 && b.index() == 0)
        greater = std::get<0>(a) > std::get<0>(b);
    else if (a.index() == 1 && b.index() == 1)
        greater = QStringView(std::get<1>(a)).compare(std::get<1>(b), Qt::CaseSensitive) > 0;
    if (direction == Qt::AscendingOrder)
        return greater ? 1 : -1;
    return greater ? -1 : 1;
}

int CompareLineRows(const LineRow& a, const LineRow& b, int column, Qt::SortOrder direction)
{
    return CompareSortKeys(SortKeyOf(a, column), SortKeyOf(b, column), direction);
}

LineCellPaint LineCellPaintOf(bool focused, const QString& delay)
{
    LineCellPaint paint;
    if (focused) {
        paint.boldBlue = true;
        paint.fill = kFocusedRowFill;
    }
    // An unmeasured row keeps the focused fill, if it has one.
    if (delay == kDelayNotMeasured)
        return paint;
    // Any text that is not a number (the failed-probe text) colours like 0.
    const qint32 ms = ParseDecimalInt(delay).value_or(0);
    if (ms < 0)
        return paint; // the brush in hand: light blue on the focused row, else none
    // The upper bounds are inclusive: 200 takes the first colour and 201 the second. A delay
    // colour replaces the focused fill, while boldBlue stays set.
    if (ms <= 200)
        paint.fill = 0xAAFF9B; // RGB(170,255,155)
    else if (ms <= 250)
        paint.fill = 0xC8FF96; // RGB(200,255,150)
    else if (ms <= 300)
        paint.fill = 0xE1FF8C; // RGB(225,255,140)
    else
        paint.fill = 0xF0FF8C; // RGB(240,255,140)
    return paint;
}

} // namespace lumvex
