/*
 * Measures captions in the current font and moves, widens or shrinks controls until the text fits.
 * The first fitting stores a control's geometry, and its font where fonts may change, as dynamic
 * properties on the widget; later fittings start from those, so repeated calls do not add up. The
 * row and wrapped-label functions try the design font first and then go down a pixel at a time.
 * The label column and right-aligned label functions change geometry only.
 */
#include "dialogs/captionfit.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <algorithm>
#include <climits>

namespace lumvex {

namespace {

const char* const kDesignGeometry = "lumvexDesignGeometry";
const char* const kDesignFont = "lumvexDesignFont";

// The first call records the geometry and later calls return that record, so it has to run before
// anything moves the control. A label designed 80 wide and since widened to 120 still reports 80.
QRect DesignGeometry(QWidget* w)
{
    const QVariant saved = w->property(kDesignGeometry);
    if (saved.isValid())
        return saved.toRect();
    w->setProperty(kDesignGeometry, w->geometry());
    return w->geometry();
}

QFont DesignFont(QWidget* w)
{
    const QVariant saved = w->property(kDesignFont);
    if (saved.isValid())
        return saved.value<QFont>();
    w->setProperty(kDesignFont, w->font());
    return w->font();
}

// QFont::pixelSize is -1 for a font set in points; QFontInfo then gives the size actually used.
int PixelSize(const QFont& font)
{
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

// The design font, `smaller` pixels smaller (not below kMinCaptionPixels); false when it
// was already at the smallest size.
bool SetSmallerFont(QWidget* w, int smaller)
{
    QFont font = DesignFont(w);
    const int design = PixelSize(font);
    // With a design size of 12, `smaller` 2 gives 10 and returns true, while 3 gives 9 and returns
    // false because no further step is left. A design font already at or below the minimum is kept
    // as it is.
    if (smaller > 0 && design > kMinCaptionPixels)
        font.setPixelSize(std::max(kMinCaptionPixels, design - smaller));
    // Set even when nothing shrinks, because an earlier fitting may have left a smaller font on
    // the control.
    w->setFont(font);
    return design - smaller > kMinCaptionPixels;
}

QString Caption(const QWidget* w)
{
    // Rich text gives no caption, since measuring it would count the markup as visible characters.
    if (const auto* label = qobject_cast<const QLabel*>(w))
        return Qt::mightBeRichText(label->text()) ? QString() : label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text();
    return {};
}

bool HasCaption(const QWidget* w)
{
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w);
}

// Labels, check boxes and radio buttons are as wide as their captions.
bool SizesToCaption(const QWidget* w)
{
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QCheckBox*>(w) ||
           qobject_cast<const QRadioButton*>(w);
}

int WithMargin(int textWidth)
{
    // Adding 99 rounds the percentage up. A text of 100 px becomes 106 and one of 101 becomes 108;
    // up to 33 px the fixed 2 px minimum decides, so 20 becomes 22.
    return textWidth + std::max(kCaptionMarginPx, (textWidth * kCaptionMarginPercent + 99) / 100);
}

// The room a control at its present width leaves its caption's text: inside a label's
// margins, beside the indicator of a check box or radio button, inside a button's frame.
int TextRoom(const QWidget* w)
{
    if (const auto* label = qobject_cast<const QLabel*>(w))
        return label->contentsRect().width() - 2 * label->margin();
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    if (!button)
        return w->width();
    QStyleOptionButton option;
    // Copies the button's present size and state into the option, so the style answers for the
    // width the control has now.
    option.initFrom(button);
    option.text = button->text();
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox*>(button))
        contents = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton*>(button))
        contents = QStyle::SE_RadioButtonContents;
    return button->style()->subElementRect(contents, &option, button).width();
}

int TextWidth(const QWidget* w)
{
    // Uses the control's current font, so a new font must be set before measuring.
    const QString caption = Caption(w);
    return caption.isEmpty() ? 0 : WithMargin(w->fontMetrics().horizontalAdvance(caption));
}

// The width at which the caption, with its margin, fits.
int NeededWidth(const QWidget* w)
{
    // The difference is what frame, margins or indicator take up. A check box 100 wide with 80
    // left for text has 20 of these, so a text of 106 needs 126.
    return TextWidth(w) + (w->width() - TextRoom(w));
}

} // namespace

QStringList WithCjkFaces(const QString& family)
{
    return {family, QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
            QStringLiteral("Noto Sans CJK")};
}

int InnerRight(const QWidget* container)
{
    // QRect::right is the last pixel inside, hence the 1: contents from 0 to 199 end at 200, and
    // the gap makes it 196.
    return container->contentsRect().right() + 1 - kCaptionGapPx;
}

void FitCaptionRow(const QList<QWidget*>& row, int right)
{
    QList<QWidget*> shown;
    for (QWidget* w : row) {
        // isHidden is true only for controls hidden explicitly, so a row can be fitted before its
        // window is shown.
        if (w && !w->isHidden()) {
            DesignGeometry(w);
            DesignFont(w);
            shown << w;
        }
    }
    // Lays the row out; true when it fits.
    const auto layOut = [&shown, right](bool closeUp) {
        bool fits = true;
        int end = INT_MIN;
        for (QWidget* w : shown) {
            const QRect design = DesignGeometry(w);
            int x = design.x();
            // If the control before ends at 60, one designed at x 100 stays there in the normal
            // layout and moves to 64 when closing up. If it ends at 110, both layouts put the next
            // at 114.
            if (end != INT_MIN)
                x = closeUp ? end + kCaptionGapPx : std::max(x, end + kCaptionGapPx);
            // Back to the design size first, so a push button is judged at its design width and
            // not at one left by an earlier pass.
            w->setGeometry(x, design.y(), design.width(), design.height());
            if (SizesToCaption(w))
                w->resize(NeededWidth(w), design.height());
            else if (HasCaption(w) && TextWidth(w) > TextRoom(w))
                fits = false;
            end = x + w->width();
        }
        return fits && end <= right;
    };
    // Each font size is tried spread out and then closed up before another pixel is taken off. The
    // layout that fits is the one left in place; at the smallest size the closed-up layout stays
    // even if it is still too wide.
    for (int smaller = 0;; ++smaller) {
        bool canShrink = false;
        for (QWidget* w : shown) {
            if (HasCaption(w) && SetSmallerFont(w, smaller))
                canShrink = true;
        }
        if (layOut(false) || layOut(true) || !canShrink)
            return;
    }
}

void FitLabelColumn(const QList<QLabel*>& labels, const QList<QWidget*>& edits)
{
    int end = INT_MIN;
    for (QLabel* label : labels) {
        const QRect design = DesignGeometry(label);
        label->setGeometry(design);
        // Labels here only grow. One at x 10 needing 90 ends at 100, so an edit designed from 80
        // to 200 starts at 104 and becomes 96 wide.
        label->resize(std::max(design.width(), NeededWidth(label)), design.height());
        end = std::max(end, label->x() + label->width());
    }
    for (QWidget* edit : edits) {
        const QRect design = DesignGeometry(edit);
        const int left = std::max(design.left(), end + kCaptionGapPx);
        edit->setGeometry(left, design.y(), design.right() + 1 - left, design.height());
    }
}

void FitRightAlignedLabel(QLabel* label)
{
    const QRect design = DesignGeometry(label);
    const int width = std::max(design.width(), NeededWidth(label));
    // The left edge gives way: a label designed at x 50 and 60 wide that needs 80 moves to x 30
    // and still ends at 110.
    label->setGeometry(design.right() + 1 - width, design.y(), width, design.height());
}

void FitWrappedLabel(QLabel* label)
{
    for (int smaller = 0;; ++smaller) {
        const bool canShrink = SetSmallerFont(label, smaller);
        const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                          -label->margin(), -label->margin());
        // The margin goes to the width: the lines must break as they would in a wider font.
        const int width = room.width() * 100 / (100 + kCaptionMarginPercent);
        // The rectangle is made practically endless downwards so that the full height of the
        // wrapped text comes back, to be compared with the real room.
        const int height =
            label->fontMetrics()
                .boundingRect(QRect(0, 0, width, INT_MAX / 2),
                              Qt::TextWordWrap | int(label->alignment()), label->text())
                .height();
        if (height <= room.height() || !canShrink)
            return;
    }
}

} // namespace lumvex
