/*
 * Keeps the line rows in display order in one list, with a hash from row id to position beside it.
 * setRows and appendRow hand out the ids, applyResults uses the hash to bring probe outcomes back
 * to their rows, and sortRows permutes the list. Whatever changes the positions also updates the
 * hash before views are told the change is complete, so a lookup made from a connected slot finds
 * current rows. New delays do not re-sort the list; that takes a call to sort or sortRows.
 */
#include "catalogue/linetreemodel.h"

#include <algorithm>
#include <numeric>

namespace lumvex {

LineTreeModel::LineTreeModel(QObject* parent)
    : QAbstractTableModel(parent), m_headers{QStringLiteral("线路名称"), QStringLiteral("延时(ms)"),
                                             QStringLiteral("在线率")}
{
}

int LineTreeModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int LineTreeModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kLineColumnCount;
}

QVariant LineTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows[index.row()];
    if (role == RowIdRole)
        return QVariant::fromValue(row.id);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case kNameColumn:
        return row.record.name;
    case kDelayColumn:
        return row.record.delay;
    case kOnlineRateColumn:
        return row.record.onlineRate;
    default:
        return {};
    }
}

QVariant LineTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= kLineColumnCount)
        return {};
    return m_headers[size_t(section)];
}

void LineTreeModel::setHeaderText(int column, const QString& text)
{
    if (column < 0 || column >= kLineColumnCount)
        return;
    m_headers[size_t(column)] = text;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

QList<quint64> LineTreeModel::setRows(const QList<LineRow>& rows)
{
    QList<quint64> ids;
    ids.reserve(rows.size());
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(rows.size());
    for (const LineRow& record : rows) {
        // Takes the same number the next line stores and then increments: with m_nextId at 5, two
        // rows get 5 and 6, and 7 comes next. The reset leaves the counter alone, so an id from
        // the previous list cannot match a new row.
        ids.append(m_nextId);
        m_rows.append({m_nextId++, record});
    }
    reindex();
    endResetModel();
    return ids;
}

quint64 LineTreeModel::appendRow(const LineRow& row)
{
    const int at = int(m_rows.size());
    // The position must be announced before the list grows. The row goes to the end whatever the
    // sort column is, so a sorted list needs another sortRows.
    beginInsertRows({}, at, at);
    const quint64 id = m_nextId++;
    m_rows.append({id, row});
    m_rowOfId.insert(id, at);
    endInsertRows();
    return id;
}

void LineTreeModel::clear()
{
    if (m_rows.isEmpty())
        return;
    beginResetModel();
    m_rows.clear();
    m_rowOfId.clear();
    endResetModel();
}

QList<LineRowRef> LineTreeModel::rowsInDisplayOrder() const
{
    QList<LineRowRef> refs;
    refs.reserve(m_rows.size());
    for (const Row& row : m_rows)
        refs.append({row.id, row.record.ip});
    return refs;
}

int LineTreeModel::applyResults(const QList<LineProbeResult>& results)
{
    int first = -1;
    int last = -1;
    int written = 0;
    for (const LineProbeResult& result : results) {
        const int at = rowOfId(result.id);
        if (at < 0)
            continue;
        LineRow& record = m_rows[at].record;
        record.delay = result.delay;
        record.lostProbes += result.lostIncrement;
        // Tracks the lowest and highest row written: results for rows 7, 2 and 5 report 2 to 7,
        // including the untouched rows between them.
        first = first < 0 ? at : std::min(first, at);
        last = std::max(last, at);
        ++written;
    }
    if (written > 0)
        Q_EMIT dataChanged(index(first, 0), index(last, kLineColumnCount - 1));
    return written;
}

void LineTreeModel::sort(int column, Qt::SortOrder order)
{
    m_sortColumn = column;
    m_sortOrder = order;
    sortRows();
}

void LineTreeModel::sortRows()
{
    if (m_rows.size() < 2)
        return;
    // One key per row, made up front, so that the comparator does not build keys again at each
    // comparison.
    std::vector<LineSortKey> keys;
    keys.reserve(size_t(m_rows.size()));
    for (const Row& row : m_rows)
        keys.push_back(SortKeyOf(row.record, m_sortColumn));

    // The comparator never answers "equal"; a row goes before another only when the
    // comparator says so in both directions, which keeps tied rows in their order.
    std::vector<int> order(size_t(m_rows.size()));
    std::iota(order.begin(), order.end(), 0);
    const Qt::SortOrder direction = m_sortOrder;
    // For equal keys an ascending CompareSortKeys answers -1 both ways, so the first test alone
    // would put each row before the other, which std::stable_sort does not allow. The second test
    // rejects that case.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return CompareSortKeys(keys[size_t(a)], keys[size_t(b)], direction) < 0 &&
               CompareSortKeys(keys[size_t(b)], keys[size_t(a)], direction) > 0;
    });
    bool moved = false;
    for (size_t i = 0; i < order.size() && !moved; ++i)
        moved = order[i] != int(i);
    if (!moved)
        return;

    // Sent while m_rows still has the old order, so that listeners can save their places as
    // persistent indexes.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRowOf(order.size());
    QList<Row> sorted;
    sorted.reserve(m_rows.size());
    for (size_t i = 0; i < order.size(); ++i) {
        // order maps new position to old, and newRowOf is its inverse: order {2, 0, 1} gives
        // newRowOf {1, 2, 0}.
        newRowOf[size_t(order[i])] = int(i);
        sorted.append(std::move(m_rows[order[i]]));
    }
    m_rows = std::move(sorted);
    reindex();

    // Fetched after the signal above so that indexes saved by its listeners are included. They
    // still carry old row numbers, which newRowOf translates.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from)
        to.append(this->index(newRowOf[size_t(index.row())], index.column()));
    changePersistentIndexList(from, to);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void LineTreeModel::reindex()
{
    m_rowOfId.clear();
    m_rowOfId.reserve(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i)
        m_rowOfId.insert(m_rows[i].id, i);
}

} // namespace lumvex
