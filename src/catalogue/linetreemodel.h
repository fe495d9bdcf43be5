#pragma once

#include "catalogue/linerow.h"
#include "catalogue/linesort.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QStringList>
#include <array>

namespace lumvex {

// A row of the line tree as the latency test sees it: a stable id and the address.
struct LineRowRef
{
    quint64 id = 0;
    QString ip;
    bool operator==(const LineRowRef&) const = default;
};

// One probe outcome for a row: the new delay text and how many failed probes to add.
struct LineProbeResult
{
    quint64 id = 0;
    QString delay;
    qint32 lostIncrement = 0;
};

// The rows of the line tree: one LineRow record per row, three columns (name, delay, online
// rate). Each row gets an id when it is added; ids are never reused, so a result can
// find its row later or learn that the row is gone. The row order of the model is the
// display order. Sorting moves rows with layoutChanged, so persistent indexes (the
// view's current row and selection) follow their rows.
//
// Used on the user-interface thread only.
class LineTreeModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LineTreeModel)

public:
    // Row id of an index, as a quint64 QVariant.
    static constexpr int RowIdRole = Qt::UserRole + 1;

    explicit LineTreeModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // Makes column/order the sort column and direction, then sorts.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    void setHeaderText(int column, const QString& text);

    // Replaces every row (one model reset); returns the ids given to the rows.
    QList<quint64> setRows(const QList<LineRow>& rows);
    quint64 appendRow(const LineRow& row);
    void clear();

    const LineRow& record(int row) const { return m_rows[row].record; }
    quint64 rowId(int row) const { return m_rows[row].id; }
    // The row that holds the id now, or -1 when it is gone.
    int rowOfId(quint64 id) const { return m_rowOfId.value(id, -1); }

    // Ids and addresses of all rows in the order shown.
    QList<LineRowRef> rowsInDisplayOrder() const;
    // Writes a batch of probe outcomes into the rows that still exist; results for rows
    // that are gone are skipped. One dataChanged covers the whole batch. Returns the
    // number of rows written.
    int applyResults(const QList<LineProbeResult>& results);

    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    void setSortColumn(int column) { m_sortColumn = column; }
    void setSortOrder(Qt::SortOrder order) { m_sortOrder = order; }
    // Sorts by the current sort column and direction.
    void sortRows();

private:
    struct Row
    {
        quint64 id = 0;
        LineRow record;
    };

    void reindex();

    QList<Row> m_rows;
    QHash<quint64, int> m_rowOfId;
    quint64 m_nextId = 1;
    int m_sortColumn = kDelayColumn;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    std::array<QString, kLineColumnCount> m_headers;
};

} // namespace lumvex
