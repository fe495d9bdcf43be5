#pragma once

#include "catalogue/linerow.h"

#include <QString>
#include <QStringView>
#include <Qt>
#include <optional>
#include <variant>

namespace lumvex {

// Columns of the line tree.
inline constexpr int kNameColumn = 0;
inline constexpr int kDelayColumn = 1;
inline constexpr int kOnlineRateColumn = 2;
inline constexpr int kLineColumnCount = 3;

// Sort key of a delay that is not a whole number ("NA", the failed-probe text): after
// every measured line.
inline constexpr qint64 kUnmeasuredDelayKey = 37000000;

// A decimal 32-bit integer with an optional sign, nothing else; nothing otherwise.
std::optional<qint32> ParseDecimalInt(QStringView text);

// The sort key of a row for a column: the name and the online rate as texts (compared by
// UTF-16 code unit), the delay as a number.
using LineSortKey = std::variant<qint64, QString>;
LineSortKey SortKeyOf(const LineRow& row, int column);

// Order of two rows for the sort column and direction: negative when a goes first. It
// never answers 0: ascending gives +1 only when a's key is greater, descending gives -1
// only then.
int CompareLineRows(const LineRow& a, const LineRow& b, int column, Qt::SortOrder direction);
int CompareSortKeys(const LineSortKey& a, const LineSortKey& b, Qt::SortOrder direction);

// How a cell of a row is painted, from the focus and the row's delay.
struct LineCellPaint
{
    bool boldBlue = false;       // focused row: bold blue text
    std::optional<quint32> fill; // 0xRRGGBB background fill under the text
};

inline constexpr quint32 kFocusedRowFill = 0x64C8FF; // RGB(100,200,255)
LineCellPaint LineCellPaintOf(bool focused, const QString& delay);

} // namespace lumvex
