#pragma once

#include <QStyledItemDelegate>
#include <QTreeView>

namespace lumvex {

class LineTreeModel;

// The line tree: rows of a LineTreeModel in report mode, full-row selection, 20 px rows,
// a clickable header with sort glyphs. Enter on the tree is reported as enterPressed.
class LineTreeView final : public QTreeView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LineTreeView)

public:
    static constexpr int kRowHeight = 20;
    static constexpr int kHeaderHeight = 22;

    explicit LineTreeView(QWidget* parent = nullptr);

    void setLineModel(LineTreeModel* model);
    LineTreeModel* lineModel() const { return m_model; }

    // The focused row, or -1.
    int focusedRow() const;
    // Makes a row the focused and selected row (-1 clears both).
    void setFocusedRow(int row);
    // Shows the model's sort column and direction on the header.
    void syncSortIndicator();

Q_SIGNALS:
    void enterPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    LineTreeModel* m_model = nullptr;
};

// Paints the cells of the line tree: the focused row light blue with bold blue text, and
// measured rows in a colour by their delay; a horizontal grid line under each row.
class LineTreeDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LineTreeDelegate)

public:
    explicit LineTreeDelegate(LineTreeView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    LineTreeView* m_view;
};

} // namespace lumvex
