#pragma once

#include "latency/latencyrows.h"

#include <QPointer>
#include <memory>

namespace lumvex {

class LatencyController;
class LineTreeModel;
class LineTreeView;
class frmmain;

namespace platform {
class IcmpEcho;
}

// The line tree of the main window as the latency test sees it.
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

// The latency tests attached to the main window: its btn_speed, cesu (and the tree menu's
// N17) and Timer1 handlers run the tests; the speed test window is made hidden now. The
// object must live while the main window can run the handlers; going away it detaches.
class MainWindowLatency final
{
public:
    MainWindowLatency(frmmain& main, platform::IcmpEcho& echo);
    ~MainWindowLatency();
    MainWindowLatency(const MainWindowLatency&) = delete;
    MainWindowLatency& operator=(const MainWindowLatency&) = delete;

    // The end of a batch test that the connection asks for (no re-sort).
    void EndBatchTest();
    LatencyController& controller() { return *m_controller; }

private:
    QPointer<frmmain> m_main;
    LineTreeLatencyRows m_rows;
    std::unique_ptr<LatencyController> m_controller;
};

} // namespace lumvex
