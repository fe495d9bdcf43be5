/*
 * Probes the rows of the tree in endless passes and writes their delays back while the run flag is
 * up. The worker thread asks the user-interface thread for a snapshot, feeds its rows one by one
 * to the probe pool, queues a sort and begins again. Pool threads collect their outcomes under
 * m_resultsMutex, and applyPending() merges them by row on the user-interface thread. Shared row
 * handles link the three sides: their gone flag drops work for rows that have left or changed
 * address.
 */
#include "latency/batchlatencytest.h"

#include "latency/latencyrules.h"

#include <QMetaObject>
#include <chrono>
#include <utility>

namespace lumvex {

BatchLatencyTest::BatchLatencyTest(LatencyRows& rows, platform::IcmpEcho& echo,
                                   std::atomic<bool>& running, Messages messages, QObject* parent)
    : QObject(parent), m_rows(rows), m_echo(echo), m_running(running),
      m_messages(std::move(messages))
{
    // QThreadPool starts threads as tasks arrive, up to the maximum, and lets a thread
    // that found no work for the review interval end.
    m_probePool.setMaxThreadCount(kProbePoolMaxThreads);
    m_probePool.setExpiryTimeout(kProbePoolReviewMs);
    m_probePool.setObjectName(QStringLiteral("tp1"));
}

BatchLatencyTest::~BatchLatencyTest()
{
    {
        const std::lock_guard lock(m_workerMutex);
        m_quit = true;
    }
    m_workerWake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
    // Only the worker queues probes, so after the join nothing new can enter the pool. Probes
    // already running still use this object's members and must finish before those are destroyed.
    m_cancelProbes = true;
    m_probePool.clear();
    m_probePool.waitForDone();
}

void BatchLatencyTest::start()
{
    m_unavailableTold = false;
    {
        // Raising m_running under the mutex keeps it in step with keepRunning(): the worker either
        // sees true and goes on, or has already cleared m_workerAlive and is replaced here.
        // Joining with the mutex held cannot deadlock, because a worker that cleared the flag does
        // not lock it again.
        const std::lock_guard lock(m_workerMutex);
        m_running = true;
        if (!m_workerAlive) {
            // The previous worker, if any, has decided to end; it only has to return.
            if (m_worker.joinable())
                m_worker.join();
            m_workerAlive = true;
            m_worker = std::thread(&BatchLatencyTest::runWorker, this);
        }
    }
}

void BatchLatencyTest::pause()
{
    m_running = false;
    // Sorted here because the sort queued by a pass is skipped once m_running is false.
    m_rows.sortRows();
    end();
}

void BatchLatencyTest::end()
{
    m_running = false;
    // The worker looks at m_running before each row and ends there; waking it
    // from its spacing wait makes it do so at once.
    m_workerWake.notify_all();
}

// Flags every known handle, not just those of the removed rows. Queued probes of the remaining
// rows are dropped as well, and those rows get fresh handles with the next snapshot.
void BatchLatencyTest::rowsRemoved()
{
    for (const auto& handle : std::as_const(m_handles))
        handle->gone = true;
    m_handles.clear();
}

bool BatchLatencyTest::workerAlive() const
{
    const std::lock_guard lock(m_workerMutex);
    return m_workerAlive;
}

// After false the worker must return at once, since start() may already be waiting to join it.
bool BatchLatencyTest::keepRunning()
{
    const std::lock_guard lock(m_workerMutex);
    if (m_running && !m_quit)
        return true;
    m_workerAlive = false;
    return false;
}

bool BatchLatencyTest::waitSpacing()
{
    std::unique_lock lock(m_workerMutex);
    // A pause cuts the wait short too but still gives true; the keepRunning() after it then ends
    // the worker. Only m_quit gives false.
    m_workerWake.wait_for(lock, std::chrono::milliseconds(kBatchRowSpacingMs),
                          [this] { return m_quit || !m_running; });
    return !m_quit;
}

std::optional<BatchLatencyTest::Handles> BatchLatencyTest::takeRows()
{
    quint64 request = 0;
    {
        const std::lock_guard lock(m_workerMutex);
        m_takenRows.reset();
        // The number lets a queued snapshot that answers an older request be recognised and
        // dropped.
        request = ++m_rowsRequest;
    }
    QMetaObject::invokeMethod(
        this,
        [this, request] {
            Handles rows = snapshotRows();
            {
                const std::lock_guard lock(m_workerMutex);
                if (request != m_rowsRequest)
                    return;
                m_takenRows = std::move(rows);
            }
            m_workerWake.notify_all();
        },
        Qt::QueuedConnection);

    std::unique_lock lock(m_workerMutex);
    // m_quit has to be watched as well: the destructor blocks the user-interface thread in join(),
    // so the queued snapshot could not run and this wait would never end.
    m_workerWake.wait(lock, [this] { return m_quit || m_takenRows.has_value(); });
    if (m_quit)
        return std::nullopt;
    std::optional<Handles> rows = std::move(m_takenRows);
    // A moved-from optional still counts as holding a value, so it is emptied explicitly.
    m_takenRows.reset();
    return rows;
}

BatchLatencyTest::Handles BatchLatencyTest::snapshotRows()
{
    const QList<LatencyRow> rows = m_rows.rowsInDisplayOrder();
    QHash<LatencyRowId, std::shared_ptr<RowHandle>> current;
    current.reserve(rows.size());
    Handles handles;
    handles.reserve(rows.size());
    for (const LatencyRow& row : rows) {
        std::shared_ptr<RowHandle> handle = m_handles.value(row.id);
        // A handle is reused between passes while id and address stay the same. If row 7 gets a
        // new address it gets a new handle, and the loop below marks the old one gone, so queued
        // probes to the old address are not sent.
        if (!handle || handle->gone || handle->ip != row.ip) {
            handle = std::make_shared<RowHandle>();
            handle->id = row.id;
            handle->ip = row.ip;
        }
        current.insert(row.id, handle);
        handles.append(handle);
    }
    // Rows that the tree no longer shows are gone for the probes still queued for them.
    for (auto it = m_handles.cbegin(); it != m_handles.cend(); ++it) {
        if (current.value(it.key()) != it.value())
            it.value()->gone = true;
    }
    m_handles = std::move(current);
    return handles;
}

void BatchLatencyTest::runWorker()
{
    for (;;) {
        if (!keepRunning())
            return;
        const std::optional<Handles> rows = takeRows();
        if (!rows) {
            // Called for its side effect: m_quit is set by now, so this clears m_workerAlive
            // before the thread returns.
            keepRunning();
            return;
        }
        for (const auto& row : *rows) {
            if (!keepRunning())
                return;
            if (!waitSpacing() || !keepRunning())
                return;
            // The lambda keeps its own shared pointer, so the handle outlives its removal from
            // m_handles while the probe is queued.
            m_probePool.start([this, row] { probe(row); });
        }
        // With no rows the loop above waits nowhere, and without this pause the worker would flood
        // the user-interface thread with snapshots and sorts.
        if (rows->isEmpty() && !waitSpacing()) {
            keepRunning();
            return;
        }
        // The sort does not wait for probes still in flight; their delays are placed by a later
        // sort.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // An end asked for by another part of the program brings no re-sort.
                if (!m_running)
                    return;
                m_rows.sortRows();
                Q_EMIT passFinished();
            },
            Qt::QueuedConnection);
    }
}

void BatchLatencyTest::probe(const std::shared_ptr<RowHandle>& row)
{
    if (row->gone || m_cancelProbes)
        return;
    platform::EchoRequest request;
    request.host = row->ip;
    request.payloadSize = kBatchProbePayloadBytes;
    request.ttl = kBatchProbeTtl;
    request.timeoutMs = kBatchProbeTimeoutMs;
    request.cancel = &m_cancelProbes;
    platform::EchoResult result = m_echo.echo(request);
    if (!m_running)
        return;
    deliver({row, std::move(result)});
}

void BatchLatencyTest::deliver(Outcome outcome)
{
    bool first = false;
    {
        const std::lock_guard lock(m_resultsMutex);
        first = m_results.isEmpty();
        m_results.append(std::move(outcome));
    }
    // One hand-over carries every result that arrives before the user-interface thread
    // gets to it.
    if (first)
        QMetaObject::invokeMethod(this, &BatchLatencyTest::applyPending, Qt::QueuedConnection);
}

void BatchLatencyTest::applyPending()
{
    QList<Outcome> outcomes;
    {
        const std::lock_guard lock(m_resultsMutex);
        // Taking the whole list under the lock leaves it empty, so the next deliver() queues a new
        // hand-over. The merging below then runs without holding up the probes.
        outcomes.swap(m_results);
    }
    if (!m_running || outcomes.isEmpty())
        return;

    const int language = m_messages.languageCode();
    QList<LatencyUpdate> batch;
    QHash<LatencyRowId, qsizetype> slot;
    QString unavailable;
    for (const Outcome& outcome : std::as_const(outcomes)) {
        // The row may have gone after its probe was sent, so the flag is checked again.
        if (outcome.row->gone)
            continue;
        QString delay;
        int lost = 0;
        switch (outcome.result.status) {
        case platform::EchoResult::Status::Reply:
            delay = BatchDelayText(outcome.result.rttMs());
            break;
        case platform::EchoResult::Status::TimedOut:
            delay = FailureText(language);
            lost = 1;
            break;
        case platform::EchoResult::Status::Unavailable:
            unavailable = outcome.result.detail;
            continue;
        default: // errors leave the row as it is
            continue;
        }
        const LatencyRowId id = outcome.row->id;
        // Several outcomes of one row become one update: the last delay wins and the losses add
        // up. A time-out followed by a reply gives the reply's delay with lostIncrement 1.
        if (const auto it = slot.constFind(id); it != slot.constEnd()) {
            batch[*it].delay = delay;
            batch[*it].lostIncrement += lost;
        } else {
            slot.insert(id, batch.size());
            batch.append({id, delay, lost});
        }
    }
    if (!batch.isEmpty()) {
        m_rows.applyResults(batch);
        Q_EMIT resultsApplied(static_cast<int>(batch.size()));
    }
    if (!unavailable.isEmpty())
        tellUnavailable(unavailable);
}

void BatchLatencyTest::tellUnavailable(const QString& detail)
{
    if (m_unavailableTold)
        return;
    // Set before the box opens, so that results applied while it is showing cannot open a second
    // one. start() clears it, which allows one warning per start.
    m_unavailableTold = true;
    m_messages.WarnBox(
        m_messages.localize(QStringLiteral("Latencies cannot be measured: this program is not "
                                           "allowed to send ping requests."),
                            QStringLiteral("无法测速：本程序没有发送 ping 请求的权限。")) +
        QStringLiteral("\n\n") + detail);
}

} // namespace lumvex
