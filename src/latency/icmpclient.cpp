/*
 * Sends one echo request on a pool thread and runs a local event loop until it finishes, so ping()
 * looks blocking to its caller while the window stays alive.
 */
#include "latency/icmpclient.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace lumvex {

namespace {

constexpr int kMaxNestedRequests = 8;

} // namespace

IcmpClient::IcmpClient(platform::IcmpEcho& echo, QObject* parent)
    : QObject(parent), m_echo(echo), m_cancel(std::make_shared<std::atomic<bool>>(false))
{
    m_requests.setMaxThreadCount(kMaxNestedRequests);
}

IcmpClient::~IcmpClient()
{
    *m_cancel = true;
    // Jobs hold a pointer to the cancel flag and a reference to the echo object, so none may
    // outlive this call.
    m_requests.waitForDone();
}

bool IcmpClient::ping()
{
    platform::EchoRequest request;
    request.host = host;
    request.payloadSize = packetSize;
    request.ttl = ttl;
    request.timeoutMs = receiveTimeoutMs;

    // The destructor raises the cancel flag and waits for the job.
    auto cancel = m_cancel;
    platform::IcmpEcho& echo = m_echo;
    QFuture<platform::EchoResult> future = QtConcurrent::run(&m_requests, [&echo, request, cancel] {
        platform::EchoRequest r = request;
        r.cancel = cancel.get();
        return echo.echo(r);
    });

    QFutureWatcher<platform::EchoResult> watcher;
    QEventLoop loop;
    // Connected before setFuture(), so that finished cannot be missed.
    connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    const QPointer<IcmpClient> self(this);
    if (!future.isFinished())
        loop.exec();
    // The loop can also end because the application quits, so the result must still be waited for.
    future.waitForFinished();
    // Events handled in the loop may have deleted this client; no member may be touched then.
    if (!self)
        return false;

    const platform::EchoResult result = future.result();
    switch (result.status) {
    case platform::EchoResult::Status::Reply:
        Q_EMIT replyReceived(result.rttMs());
        return true;
    case platform::EchoResult::Status::TimedOut:
        // With a limit of 1000, a time-out measured at 990 is reported as 1000 and one at 1012 as
        // 1012.
        Q_EMIT replyReceived(std::max<qint64>(result.rttMs(), receiveTimeoutMs));
        return true;
    default:
        return false;
    }
}

} // namespace lumvex
