/*
 * Carries calls to the network service over D-Bus and turns error names into the few problems the
 * window can show. A call goes out through call(), is repeated while the bus refuses it for a full
 * queue, and a final error passes through noteError() to ProblemOfError(). The first problem found
 * is kept under the mutex, since calls may come from several threads, and is announced once.
 */
#include "platform/service/serviceconnection.h"

#include "networkserviceproxy.h"
#include "platform/service/serviceprotocol.h"

#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>

namespace lumvex::platform {

bool ServiceConnection::RefusedByTheBus(const QString& errorName)
{
    return errorName == QLatin1String("org.freedesktop.DBus.Error.LimitsExceeded");
}

std::optional<ServiceProblem> ProblemOfError(const QString& errorName)
{
    if (errorName == netservice::kErrorNotAuthorized)
        return ServiceProblem::NotAllowed;
    if (errorName == netservice::kErrorBusy)
        return ServiceProblem::Busy;
    if (errorName == netservice::kErrorJournalUnavailable)
        return ServiceProblem::Broken;
    if (errorName == netservice::kErrorAuthorityUnavailable)
        return ServiceProblem::NoAuthority;
    if (errorName == netservice::kErrorTooManyCalls)
        return ServiceProblem::NoAnswer;
    // Tested after the service's own errors above, so that those keep their problem even if they
    // share this prefix. The added dot makes the prefix end at a whole name component.
    if (errorName.startsWith(netservice::kInterface + QLatin1Char('.')))
        return std::nullopt; // about the arguments or the configuration
    if (errorName == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        errorName == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
        errorName.startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn.")))
        return ServiceProblem::NotInstalled;
    if (errorName == QLatin1String("org.freedesktop.DBus.Error.AccessDenied"))
        return ServiceProblem::NotAllowed; // the bus's own policy
    // Whatever is not listed counts as no answer, including the NoServer error call() makes up and
    // a LimitsExceeded that outlasted the retries.
    return ServiceProblem::NoAnswer;
}

ServiceConnection::ServiceConnection(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)),
      m_watcher(netservice::kBusName, m_bus, QDBusServiceWatcher::WatchForUnregistration)
{
    connect(&m_watcher, &QDBusServiceWatcher::serviceUnregistered, this,
            &ServiceConnection::serviceGone);
    m_proxy =
        std::make_unique<NetworkServiceProxy>(netservice::kBusName, netservice::kObjectPath, m_bus);
    m_proxy->setTimeout(kCallTimeoutMs);
}

// Defined here because the header only declares NetworkServiceProxy, and unique_ptr needs the
// complete type to delete it.
ServiceConnection::~ServiceConnection() = default;

QString ServiceConnection::problemDetail() const
{
    const QMutexLocker locked(&m_lock);
    return m_problemDetail;
}

std::optional<ServiceProblem> ServiceConnection::problem() const
{
    const QMutexLocker locked(&m_lock);
    return m_problem;
}

QDBusMessage ServiceConnection::call(const QString& method, const QList<QVariant>& arguments,
                                     int timeoutMs)
{
    QDBusMessage request = QDBusMessage::createMethodCall(
        netservice::kBusName, netservice::kObjectPath, netservice::kInterface, method);
    request.setArguments(arguments);
    QDBusMessage reply;
    if (m_bus.isConnected()) {
        // Sent again while the bus refuses it for a full queue, within the same time-out:
        // the queue drains as the service reads it.
        const QDeadlineTimer deadline(timeoutMs);
        int pauseMs = kFirstRetryMs;
        reply = m_bus.call(request, QDBus::Block, timeoutMs);
        // Pauses run 20, 40, 80, 160 and then 200 ms. The loop ends once the time left would not
        // outlast the next pause, and the last refusal is then the reply. Other errors are not
        // retried, as such a call may have reached the service.
        while (reply.type() == QDBusMessage::ErrorMessage && RefusedByTheBus(reply.errorName()) &&
               deadline.remainingTime() > pauseMs) {
            QThread::msleep(ulong(pauseMs));
            pauseMs = NextRetryPause(pauseMs);
            // Each repeat gets only the time that is left, at least 1 ms in case the sleep overran
            // the deadline.
            reply =
                m_bus.call(request, QDBus::Block, int(qMax<qint64>(deadline.remainingTime(), 1)));
        }
    } else {
        reply = request.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NoServer"),
                                         QStringLiteral("no system bus"));
    }
    if (reply.type() == QDBusMessage::ErrorMessage)
        noteError(reply.errorName(), reply.errorMessage());
    return reply;
}

void ServiceConnection::noteError(const QString& errorName, const QString& errorMessage)
{
    const auto problem = ProblemOfError(errorName);
    if (!problem)
        return;
    // The lock covers the test and both writes, so of two threads failing together only one is
    // first. The detail is set along with the problem, and neither changes afterwards.
    QMutexLocker locked(&m_lock);
    const bool first = !m_problem;
    if (first) {
        m_problem = problem;
        if (errorName.startsWith(netservice::kInterface + QLatin1Char('.')))
            m_problemDetail = errorMessage;
    }
    // Released before the signal: a directly connected slot that calls problem() would otherwise
    // wait forever on this non-recursive mutex.
    locked.unlock();
    if (first)
        Q_EMIT serviceProblem(*problem);
}

} // namespace lumvex::platform
