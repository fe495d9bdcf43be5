/*
 * Connects the latency tests to the main window. LineTreeLatencyRows translates between the tests'
 * row types and those of the tree model, so the tests need not know the tree. MainWindowLatency
 * builds the controller from the window's controls and routes the button and timer hooks to it;
 * the controller then reads and writes rows through the adapter. Removal signals of the model go
 * straight to the batch test.
 */
#include "latency/mainwindowlatency.h"

#include "catalogue/frmmain.h"
#include "catalogue/linetreemodel.h"
#include "catalogue/linetreeview.h"
#include "latency/batchlatencytest.h"
#include "latency/form1.h"
#include "latency/latencycontroller.h"

#include <QPushButton>

namespace lumvex {

LineTreeLatencyRows::LineTreeLatencyRows(LineTreeModel& model, LineTreeView& view)
    : m_model(model), m_view(view)
{
}

// Copies id and address out of the model, so the list is a snapshot: later sorting or refilling of
// the tree does not change it, and the id is what ties a result back to its row.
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
    // The whole batch goes to the model in one call, in the order it was received.
    m_model.applyResults(results);
}

void LineTreeLatencyRows::sortRows()
{
    // The model moves rows with a layout change: the view's current row and selection
    // follow their rows and the view stays where it was scrolled to.
    m_model.sortRows();
    // The header arrow is synchronised after the sort, because selectDelaySortAscending changes
    // column and order in the model alone and leaves the view untouched.
    m_view.syncSortIndicator();
}

void LineTreeLatencyRows::selectDelaySortAscending()
{
    m_model.setSortColumn(kDelayColumn);
    m_model.setSortOrder(Qt::AscendingOrder);
}

// The window's tree, model and controls must already exist: the model and view are dereferenced in
// the initialiser list. m_rows is declared before m_controller, so it is built before the
// controller that receives it and destroyed after it.
MainWindowLatency::MainWindowLatency(frmmain& main, platform::IcmpEcho& echo)
    : m_main(&main), m_rows(*main.vt1Model, *main.vt1)
{
    LatencyController::Controls controls;
    controls.mainWindow = &main;
    controls.IPAddrTxt = main.IPAddrTxt;
    controls.AreaTxt2 = main.AreaTxt2;
    controls.btn_speed = main.btn_speed;
    controls.cesu = main.cesu;
    controls.Timer1 = main.Timer1;
    AppState& state = main.state();
    m_controller = std::make_unique<LatencyController>(
        controls, m_rows, echo, main.SpeedTestRunning, main.messages(),
        [&state](const QString& area, const QString& line) {
            return state.login.LineCatalogue.readEntry(area, line);
        });

    // The hooks capture a raw pointer to the controller, so they must be cleared before it is
    // destroyed; the destructor does that.
    LatencyController* controller = m_controller.get();
    main.hooks.btn_speedClick = [controller] { controller->btn_speedClick(); };
    main.hooks.cesuClick = [controller] { controller->cesuClick(); };
    main.hooks.Timer1Timer = [controller] { controller->Timer1Timer(); };

    // Probes still queued for rows that a refill removes are not sent.
    BatchLatencyTest* batch = &controller->batch();
    LineTreeModel* model = main.vt1Model;
    // Both signals come before the rows go, so the batch test hears of the removal while the model
    // still holds them. With the batch test as receiver, Qt drops these connections when it is
    // destroyed.
    QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, batch,
                     &BatchLatencyTest::rowsRemoved);
    QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, batch,
                     &BatchLatencyTest::rowsRemoved);
}

MainWindowLatency::~MainWindowLatency()
{
    // m_main is a QPointer and turns null if the window was destroyed first; there are then no
    // hooks left to clear. This body runs before m_controller is released, so no hook is left
    // pointing at a dead controller.
    if (m_main) {
        m_main->hooks.btn_speedClick = {};
        m_main->hooks.cesuClick = {};
        m_main->hooks.Timer1Timer = {};
    }
}

void MainWindowLatency::EndBatchTest()
{
    m_controller->EndBatchTest();
}

} // namespace lumvex
