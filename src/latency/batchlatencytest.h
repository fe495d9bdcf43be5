#pragma once

#include "common/messagepresenter.h"
#include "latency/latencyrows.h"
#include "platform/icmpecho.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace lumvex {

// The batch latency test: probes every row of the line tree again and again and writes
// each row's delay, while the tree keeps itself sorted.
//
// Threads: the batch worker (one at most) walks the rows in display order and queues one
// probe every 50 ms into the probe pool; the pool's threads send the probes. The worker
// never waits for its probes. Neither touches the tree: the rows are read, results written
// and sorts made on the user-interface thread, which owns this object. Results are
// collected and handed over in batches, and dropped once `running` (the run's
// SpeedTestRunning) is false.
class BatchLatencyTest final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BatchLatencyTest)

public:
    BatchLatencyTest(LatencyRows& rows, platform::IcmpEcho& echo, std::atomic<bool>& running,
                     Messages messages, QObject* parent = nullptr);
    // Ends the worker and waits for the probes in flight (their waits are cut short).
    ~BatchLatencyTest() override;

    // running := true, and start the worker unless one is still alive (it then
    // simply carries on).
    void start();
    // running := false, sort, ask the worker to end.
    void pause();
    // The same without the sort: the end that other parts of the program ask for.
    void end();

    // Rows were removed from the tree: probes still queued for them are not sent.
    void rowsRemoved();

    bool workerAlive() const;
    QThreadPool& probePool() { return m_probePool; }

Q_SIGNALS:
    // A pass over the rows ended with its sort (on the user-interface thread).
    void passFinished();
    // A batch of results was written into the rows.
    void resultsApplied(int updates);

private:
    struct RowHandle
    {
        LatencyRowId id = 0;
        QString ip;
        std::atomic<bool> gone{false};
    };
    using Handles = QList<std::shared_ptr<RowHandle>>;

    struct Outcome
    {
        std::shared_ptr<RowHandle> row;
        platform::EchoResult result;
    };

    void runWorker();
    void probe(const std::shared_ptr<RowHandle>& row);

    // Worker side: false when the worker is to end (and it is then marked as ended).
    bool keepRunning();
    // Worker side: waits the row spacing; false when the object is going away.
    bool waitSpacing();
    // Worker side: the rows of the next pass, taken on the user-interface thread.
    std::optional<Handles> takeRows();
    Handles snapshotRows();
    void deliver(Outcome outcome);
    void applyPending();
    void tellUnavailable(const QString& detail);

    LatencyRows& m_rows;
    platform::IcmpEcho& m_echo;
    std::atomic<bool>& m_running;
    Messages m_messages;

    QThreadPool m_probePool;

    // Worker state, under m_workerMutex.
    mutable std::mutex m_workerMutex;
    std::condition_variable m_workerWake;
    std::thread m_worker;
    bool m_workerAlive = false;
    bool m_quit = false;
    std::optional<Handles> m_takenRows;
    quint64 m_rowsRequest = 0;

    // Probe side.
    std::atomic<bool> m_cancelProbes{false};
    std::mutex m_resultsMutex;
    QList<Outcome> m_results;

    // User-interface thread only.
    QHash<LatencyRowId, std::shared_ptr<RowHandle>> m_handles;
    bool m_unavailableTold = false;
};

} // namespace lumvex
