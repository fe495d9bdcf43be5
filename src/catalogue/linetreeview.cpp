/*
 * Sets up a flat, single-selection tree and paints its cells through a delegate. At each paint the
 * delegate asks the view for its model and focused row, adjusts a copy of the style option, lets
 * the style draw the cell and adds the grid line. The model has to come in through setLineModel,
 * because the sort indicator and the cell colours depend on m_model.
 */
#include "catalogue/linetreeview.h"

#include "catalogue/linetreemodel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>

namespace lumvex {

namespace {

// Pixels added to the fill on both sides: a cell at x 100 and 80 wide is filled from x 96, 88
// wide.
constexpr int kFillWidening = 4;
const QColor kSelectionColour(55, 109, 125, 200);
const QColor kGridColour(0xE0, 0xE0, 0xE0);

} // namespace

LineTreeView::LineTreeView(QWidget* parent) : QTreeView(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // Lets the view use one height for all rows, which holds because the delegate's sizeHint
    // returns kRowHeight for every cell.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Passing the view as parent is what gets the delegate deleted; setItemDelegate takes no
    // ownership.
    setItemDelegate(new LineTreeDelegate(this));
    QPalette pal = palette();
    pal.setColor(QPalette::Highlight, kSelectionColour);
    setPalette(pal);

    QHeaderView* head = header();
    head->setFixedHeight(kHeaderHeight);
    head->setSectionsClickable(true);
    head->setSectionsMovable(true);
    head->setSectionResizeMode(QHeaderView::Interactive);
    head->setSortIndicatorShown(true);
    head->setStretchLastSection(false);
}

void LineTreeView::setLineModel(LineTreeModel* model)
{
    m_model = model;
    setModel(model);
    syncSortIndicator();
}

int LineTreeView::focusedRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void LineTreeView::setFocusedRow(int row)
{
    if (!selectionModel())
        return;
    if (!model() || row < 0 || row >= model()->rowCount()) {
        // Drops the current index as well as the selection; clearSelection would leave focusedRow
        // reporting the old row.
        selectionModel()->clear();
        return;
    }
    const QModelIndex index = model()->index(row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
}

void LineTreeView::syncSortIndicator()
{
    if (m_model)
        header()->setSortIndicator(m_model->sortColumn(), m_model->sortOrder());
}

void LineTreeView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT enterPressed();
        // The key ends here, so the base class does not also act on the current item.
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

LineTreeDelegate::LineTreeDelegate(LineTreeView* view) : QStyledItemDelegate(view), m_view(view) {}

void LineTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const LineTreeModel* model = m_view->lineModel();
    if (model && index.row() < model->rowCount()) {
        const bool focused = m_view->focusedRow() == index.row();
        const LineCellPaint paint = LineCellPaintOf(focused, model->record(index.row()).delay);
        if (paint.fill) {
            // Painted before the style draws, so the text lands on top.
            painter->fillRect(opt.rect.adjusted(-kFillWidening, 0, kFillWidening, 0),
                              QColor::fromRgb(QRgb(*paint.fill)));
            // The fill stands in for the selection background.
            opt.state &= ~QStyle::State_Selected;
            opt.backgroundBrush = Qt::NoBrush;
        }
        if (paint.boldBlue) {
            opt.font.setBold(true);
            // The style uses HighlightedText for selected cells and Text for others, so both are
            // set.
            opt.palette.setColor(QPalette::Text, Qt::blue);
            opt.palette.setColor(QPalette::HighlightedText, Qt::blue);
        }
    }
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : nullptr;
    if (style)
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    painter->save();
    painter->setPen(kGridColour);
    // Comes last so that nothing covers it. bottomLeft is inside the cell: a top of 40 and a
    // height of 20 put the line at y 59.
    painter->drawLine(opt.rect.bottomLeft(), opt.rect.bottomRight());
    painter->restore();
}

QSize LineTreeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(LineTreeView::kRowHeight);
    return size;
}

} // namespace lumvex
