#include "latency/linetreelatencyrows.h"

#include "catalogue/linetreemodel.h"
#include "catalogue/linetreeview.h"

namespace lumvex {

LineTreeLatencyRows::LineTreeLatencyRows(LineTreeModel& model, LineTreeView& view)
    : m_model(model), m_view(view)
{
}

QList<LatencyRow> LineTreeLatencyRows::rowsInDisplayOrder() const
{
    const QList<LineRowRef> refs = m_model.rowsInDisplayOrder();
    QList<LatencyRow> rows;
    rows.reserve(refs.size());
    for (const LineRowRef& ref : refs)
        rows.append({ref.id, ref.ip});
    return rows;
}

void LineTreeLatencyRows::applyResults(const QList<LatencyUpdate>& batch)
{
    QList<LineProbeResult> results;
    results.reserve(batch.size());
    for (const LatencyUpdate& update : batch)
        results.append({update.id, update.delay, update.lostIncrement});
    m_model.applyResults(results);
}

void LineTreeLatencyRows::sortRows()
{
    // The model moves rows with a layout change: the view's current row and selection
    // follow their rows and the view stays where it was scrolled to.
    m_model.sortRows();
    m_view.syncSortIndicator();
}

void LineTreeLatencyRows::selectDelaySortAscending()
{
    m_model.setSortColumn(kDelayColumn);
    m_model.setSortOrder(Qt::AscendingOrder);
}

} // namespace lumvex
