/*
 * Connects the buttons of the main window to the batch test and the single test. The caption of
 * the batch button is the state of the batch test: a click compares it with the pause caption and
 * then switches test, caption and re-sort timer together. The single test looks up the address of
 * the chosen line, shows the speed test window and sends its requests one after another, while
 * replies reach the list through a signal. Since each request dispatches events, windows can
 * vanish and a retry can re-enter the method midway.
 */
#include "latency/latencycontroller.h"

#include "catalogue/linecatalogue.h"
#include "catalogue/linerow.h"
#include "latency/batchlatencytest.h"
#include "latency/icmpclient.h"
#include "latency/latencyrows.h"
#include "latency/latencyrules.h"
#include "latency/latencyview.h"
#include "latency/speedtestwindow.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QTimer>
#include <QWidget>
#include <utility>

namespace lumvex {

LatencyController::LatencyController(LatencyView& view, QWidget* window, LatencyRows& rows,
                                     platform::IcmpEcho& echo, std::atomic<bool>& running,
                                     const LineCatalogue& catalogue, Messages messages,
                                     QObject* parent)
    : QObject(parent), m_view(view), m_window(window), m_rows(rows), m_catalogue(catalogue),
      m_messages(std::move(messages)),
      m_batch(std::make_unique<BatchLatencyTest>(rows, echo, running, m_messages))
{
    m_resortTimer = new QTimer(this);
    m_resortTimer->setObjectName(QStringLiteral("Timer1"));
    m_resortTimer->setInterval(kBatchResortIntervalMs);
    connect(m_resortTimer, &QTimer::timeout, this, &LatencyController::resortTick);

    m_speedTestWindow = new SpeedTestWindow(echo, m_messages, window);
    m_speedTestWindow->hide();
    connect(m_speedTestWindow, &SpeedTestWindow::retryRequested, this,
            &LatencyController::runSingleTest);
    // Each reply is listed under the line the selector names when it arrives.
    SpeedTestWindow* speedTest = m_speedTestWindow;
    connect(speedTest->echoClient, &IcmpClient::replyReceived, speedTest,
            [this, speedTest](qint64 milliseconds) {
                // The view is asked only while the main window exists; a late reply is otherwise
                // listed with an empty selector text.
                speedTest->addReply(m_window ? m_view.lineSelectorText() : QString(), milliseconds);
            });
}

LatencyController::~LatencyController()
{
    // If the main window was destroyed first, it took this child along and the pointer is null,
    // which delete accepts.
    delete m_speedTestWindow.data();
}

SpeedTestWindow& LatencyController::speedTestWindow()
{
    return *m_speedTestWindow;
}

// Compares with the caption of the current language, so the button must carry its text in that
// language for the answer to hold.
bool LatencyController::batchTestRunning() const
{
    return m_view.batchTestCaption() == PauseCaption(m_messages.languageCode());
}

void LatencyController::batchButtonClicked()
{
    if (m_view.lineSelectorText().trimmed().isEmpty()) {
        m_view.focusLineSelector();
        return;
    }
    const int language = m_messages.languageCode();
    if (m_view.batchTestCaption() != PauseCaption(language)) {
        // Comes before start(), whose first snapshot takes the rows in display order.
        m_rows.selectDelaySortAscending();
        m_batch->start();
        m_view.setBatchTestCaption(PauseCaption(language));
        m_resortTimer->start();
    } else {
        m_view.setBatchTestCaption(BatchCaption(language));
        m_batch->pause();
        m_resortTimer->stop();
    }
}

// Also works with no test running: the flag, the caption and the timer are simply set to their
// idle state again.
void LatencyController::endBatchTest()
{
    m_batch->end();
    m_view.setBatchTestCaption(BatchCaption(m_messages.languageCode()));
    m_resortTimer->stop();
}

void LatencyController::resortTick()
{
    m_rows.sortRows();
}

// A retry clicked while ping() waits enters this method again. The inner series ends before the
// outer one goes on, and the outer one's later requests go to the address the inner one set.
void LatencyController::runSingleTest()
{
    const QString line = m_view.lineSelectorText();
    if (IsSelectorPlaceholder(line) || line.trimmed().isEmpty()) {
        m_view.focusLineSelector();
        return;
    }
    const QString entry = m_catalogue.readEntry(m_view.selectedArea(), line);
    if (entry.isEmpty())
        m_messages.InfoBox(
            m_messages.localize(QStringLiteral("Error occurred, please close the program to run"),
                                QStringLiteral("发生错误，请关闭程序再重新运行")),
            m_window);
    const QString address = LineAddressOfEntry(entry);

    const QPointer<SpeedTestWindow> window(m_speedTestWindow);
    window->replyList->clear();
    window->move(m_view.windowPosition() + QPoint(kSpeedWindowOffsetX, kSpeedWindowOffsetY));
    window->show();
    window->echoClient->host = address;
    window->echoClient->receiveTimeoutMs = kSingleTestTimeoutMs;

    // Each request dispatches events while it waits: the windows may be closed for good
    // (the program ends) before the series is over.
    const QPointer<QWidget> mainWindow(m_window);
    m_view.setSingleTestEnabled(false);
    for (int i = 0; i < kSingleTestRequests; ++i) {
        // The window is checked before each request because the previous one may have seen it
        // destroyed. A false from ping() ends the series, as the request could not be made,
        // whereas a time-out counts as a reply and lets it continue.
        if (!window || !window->echoClient->ping())
            break;
        // Gives the window a chance to paint the new line and handle clicks before the next
        // request.
        QCoreApplication::processEvents();
    }
    // The view is used again only if its window survived the series.
    if (mainWindow)
        m_view.setSingleTestEnabled(true);
}

} // namespace lumvex
