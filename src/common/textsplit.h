#pragma once

#include <QString>
#include <QStringList>
#include <array>

namespace lumvex {

// The splitting rule that fixes the field layout of the back end's replies and of the
// line catalogue. Walking left to right, the text before each separator becomes a piece
// only when it is not empty; the text after the last separator is always a piece, even
// when empty. An empty separator yields no pieces at all.
QStringList SplitPieces(const QString& text, const QString& separator);

// The first N pieces of SplitPieces in slots 0..N-1; missing slots are empty and pieces
// after the N-th are dropped (the last slot does not collect the rest).
template <std::size_t N>
std::array<QString, N> SplitIntoSlots(const QString& text, const QString& separator)
{
    std::array<QString, N> slots;
    const QStringList pieces = SplitPieces(text, separator);
    const auto count = std::min<std::size_t>(N, static_cast<std::size_t>(pieces.size()));
    for (std::size_t i = 0; i < count; ++i)
        slots[i] = pieces[static_cast<qsizetype>(i)];
    return slots;
}

} // namespace lumvex
