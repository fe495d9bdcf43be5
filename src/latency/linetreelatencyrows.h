#pragma once

#include "latency/latencyrows.h"

namespace lumvex {

class LineTreeModel;
class LineTreeView;

// The line tree (its model and its view) as the latency test sees it.
class LineTreeLatencyRows final : public LatencyRows
{
public:
    LineTreeLatencyRows(LineTreeModel& model, LineTreeView& view);

    QList<LatencyRow> rowsInDisplayOrder() const override;
    void applyResults(const QList<LatencyUpdate>& batch) override;
    void sortRows() override;
    void selectDelaySortAscending() override;

private:
    LineTreeModel& m_model;
    LineTreeView& m_view;
};

} // namespace lumvex
