/*
 * Chooses the shown row with the lowest measured delay and asks for a connection to it. run()
 * chooses at once if a delay is known; otherwise it makes sure a batch test runs and starts a
 * timer. The wait ends when no row is left unmeasured or at the time-out, and both ways pass
 * through batchWaitOver() to choose(). The active timer is itself the waiting state.
 */
#include "app/fastestline.h"

#include "catalogue/linerow.h"
#include "latency/batchlatencytest.h"
#include "latency/latencycontroller.h"
#include "latency/latencyrules.h"

#include <QStringList>
#include <QTimer>

namespace lumvex {

int FastestLineController::BatchWaitMs(int rowCount)
{
    return rowCount * kBatchRowSpacingMs + kBatchProbeTimeoutMs + kBatchResortIntervalMs;
}

MessageText FastestLineController::NoLineAnswered()
{
    return {QStringLiteral("No line of this area answered the speed test, so none was "
                           "connected. Please try again later or choose another area."),
            QStringLiteral("本地区没有线路响应测速，未连接任何线路。请稍后再试或选择其他地区。")};
}

FastestLineController::FastestLineController(FastestLineView& view, LatencyController& latency,
                                             Messages messages, QObject* boxParent, QObject* parent)
    : QObject(parent), m_view(view), m_latency(latency), m_messages(std::move(messages)),
      m_boxParent(boxParent)
{
    m_batchWaitTimer = new QTimer(this);
    m_batchWaitTimer->setObjectName(QStringLiteral("fastestLineWait"));
    m_batchWaitTimer->setSingleShot(true);
    connect(m_batchWaitTimer, &QTimer::timeout, this, &FastestLineController::batchWaitOver);
    // Results of tests the user started arrive here too; resultsArrived() ignores them unless this
    // command waits.
    connect(&m_latency.batch(), &BatchLatencyTest::resultsApplied, this,
            &FastestLineController::resultsArrived);
}

bool FastestLineController::waiting() const
{
    return m_batchWaitTimer->isActive();
}

void FastestLineController::run()
{
    // A second run during the wait would clear m_startedBatch, and the test would no longer be
    // paused at the end.
    if (waiting() || !m_view.connectAllowed())
        return;
    // Tests for presence, not value: row 0 is a valid answer.
    if (FastestMeasuredRow(shownDelays())) {
        choose();
        return;
    }
    // Nothing measured yet: the area's batch test first (unless one already runs).
    m_startedBatch = false;
    // The batch button toggles, so it is pressed only while no test runs.
    if (!m_latency.batchTestRunning()) {
        m_latency.batchButtonClicked();
        m_startedBatch = m_latency.batchTestRunning();
        if (!m_startedBatch) {
            // The batch test could not start (no line to test).
            choose();
            return;
        }
    }
    m_batchWaitTimer->start(BatchWaitMs(m_view.shownRowCount()));
}

void FastestLineController::resultsArrived()
{
    if (waiting() && everyRowHasOutcome()) {
        // Stopped first, so the time-out cannot choose a second time.
        m_batchWaitTimer->stop();
        batchWaitOver();
    }
}

void FastestLineController::batchWaitOver()
{
    // A test that ended by itself is left alone, since another click would start it again.
    if (m_startedBatch && m_latency.batchTestRunning())
        m_latency.batchButtonClicked();
    m_startedBatch = false;
    choose();
}

QStringList FastestLineController::shownDelays() const
{
    QStringList delays;
    for (int row = 0; row < m_view.shownRowCount(); ++row)
        delays << m_view.shownRowDelay(row);
    return delays;
}

bool FastestLineController::everyRowHasOutcome() const
{
    // Any text but kDelayNotMeasured counts as an outcome; with no rows this is true.
    return !shownDelays().contains(kDelayNotMeasured);
}

void FastestLineController::choose()
{
    if (!m_view.connectAllowed())
        return;
    // The index is a row number because shownDelays() adds the rows in order.
    const std::optional<int> fastest = FastestMeasuredRow(shownDelays());
    if (!fastest) {
        m_messages.InfoBox(m_messages.localize(NoLineAnswered()), m_boxParent.data());
        return;
    }
    m_view.chooseShownRow(*fastest);
    Q_EMIT connectRequested();
}

} // namespace lumvex
