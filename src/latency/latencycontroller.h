#pragma once

#include "common/messagepresenter.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <memory>

class QTimer;
class QWidget;

namespace lumvex {

class BatchLatencyTest;
class LatencyRows;
class LatencyView;
class LineCatalogue;
class SpeedTestWindow;

namespace platform {
class IcmpEcho;
}

// The latency tests of the main window: the batch test, started and paused by the batch
// button's caption, with the tree re-sorted on a timer while it runs; and the single test
// of the chosen line, listed in the speed test window. Everything here runs on the
// user-interface thread.
class LatencyController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LatencyController)

public:
    // `window` is the main window behind `view`: the speed test window is its child and
    // message boxes belong to it. `running` is the run's SpeedTestRunning.
    LatencyController(LatencyView& view, QWidget* window, LatencyRows& rows,
                      platform::IcmpEcho& echo, std::atomic<bool>& running,
                      const LineCatalogue& catalogue, Messages messages, QObject* parent = nullptr);
    ~LatencyController() override;

    BatchLatencyTest& batch() { return *m_batch; }
    SpeedTestWindow& speedTestWindow();
    // Re-sorts the tree every kBatchResortIntervalMs while a batch test runs.
    QTimer* resortTimer() const { return m_resortTimer; }
    // Whether a batch test runs: the batch button shows the pause caption.
    bool batchTestRunning() const;

public Q_SLOTS:
    // Starts or pauses the batch test, by the caption of the batch button.
    void batchButtonClicked();
    // The single test of the chosen line: seven requests listed in the speed test window.
    void runSingleTest();
    // Ends a running batch test without the re-sort of a pause (the connection asks so).
    void endBatchTest();
    void resortTick();

private:
    LatencyView& m_view;
    QPointer<QWidget> m_window;
    LatencyRows& m_rows;
    const LineCatalogue& m_catalogue;
    Messages m_messages;
    std::unique_ptr<BatchLatencyTest> m_batch;
    QTimer* m_resortTimer = nullptr;
    // A child of the main window (closed with it); deleted here if still alive.
    QPointer<SpeedTestWindow> m_speedTestWindow;
};

} // namespace lumvex
