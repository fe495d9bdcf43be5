/*
 * Builds the latency controller on top of the main window's line tree and connects the window's
 * test signals to it. The tree model's reset and row removal signals go to the batch test before
 * the rows disappear, so it can still drop what it has queued for them.
 */
#include "app/mainwindowlatency.h"

#include "app/mainwindow.h"
#include "catalogue/linetreemodel.h"
#include "latency/batchlatencytest.h"
#include "latency/latencycontroller.h"

namespace lumvex {

MainWindowLatency::MainWindowLatency(MainWindow& main, platform::IcmpEcho& echo,
                                     std::atomic<bool>& running, const LineCatalogue& catalogue)
    : m_rows(*main.lineTreeModel, *main.lineTree)
{
    // The controller is given m_rows, which is declared before it and so is built first and
    // destroyed last.
    m_controller = std::make_unique<LatencyController>(main.latencyView(), &main, m_rows, echo,
                                                       running, catalogue, main.messages());
    LatencyController* controller = m_controller.get();
    QObject::connect(&main, &MainWindow::batchTestRequested, controller,
                     &LatencyController::batchButtonClicked);
    QObject::connect(&main, &MainWindow::singleTestRequested, controller,
                     &LatencyController::runSingleTest);

    // Probes still queued for rows that a refill removes are not sent.
    BatchLatencyTest* batch = &controller->batch();
    LineTreeModel* model = main.lineTreeModel;
    QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, batch,
                     &BatchLatencyTest::rowsRemoved);
    QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, batch,
                     &BatchLatencyTest::rowsRemoved);
}

MainWindowLatency::~MainWindowLatency() = default;

} // namespace lumvex
