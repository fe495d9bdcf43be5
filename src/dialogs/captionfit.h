#pragma once

#include <QList>
#include <QStringList>

class QLabel;
class QWidget;

namespace lumvex {

// Captions that fit their controls in every language.
//
// The windows keep the positions and sizes of their design, which was made for Chinese
// captions in the fonts of another system; English captions are longer and the fonts
// here wider. These functions lay controls out again after their captions changed, with a
// margin (kCaptionMarginPercent of the text, at least kCaptionMarginPx) for fonts a little
// wider than the one measured. Every call starts from the design state (positions, widths
// and fonts as they were at a control's first fitting), so a window can be fitted again
// for each language, and a caption is never cut.

inline constexpr int kCaptionMarginPercent = 6;
inline constexpr int kCaptionMarginPx = 2;
// The smallest font a caption gets.
inline constexpr int kMinCaptionPixels = 9;
// Room kept between two controls of a row, and before a container's edge.
inline constexpr int kCaptionGapPx = 4;

// `family` first, then the CJK faces the setup installs, so that a system without the
// design's face measures and draws with a known one rather than any fallback.
QStringList WithCjkFaces(const QString& family);

// A row of controls, left to right. Labels, check boxes and radio buttons take the width
// their caption needs; other controls keep their width. A control moves right of its
// design position when the one before it needs the room. When the row then ends past
// `right`, its controls close up instead (each kCaptionGapPx after the one before it, from
// the first one's design position); when it still does, or a push button's caption does
// not fit inside its frame, the captions of the row get a smaller font, a pixel at a time,
// down to kMinCaptionPixels. Hidden controls are left out.
void FitCaptionRow(const QList<QWidget*>& row, int right);

// Labels beside a column of edits (one each): the edits' left edge moves right as far as
// the widest label needs; their right edge stays.
void FitLabelColumn(const QList<QLabel*>& labels, const QList<QWidget*>& edits);

// A label whose text ends at its right edge: it grows to the left as far as its caption
// needs; its right edge stays.
void FitRightAlignedLabel(QLabel* label);

// A word-wrapped label: a smaller font when its text does not fit its height.
void FitWrappedLabel(QLabel* label);

// Where the room for controls inside `container` ends on the right (inside a group box's
// frame, with kCaptionGapPx to spare), in the container's coordinates.
int InnerRight(const QWidget* container);

} // namespace lumvex
