#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDeadlineTimer>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QThread>
#include <QVariant>
#include <algorithm>
#include <memory>
#include <optional>

class NetworkServiceProxy;

namespace lumvex::platform {

// Why the network service cannot do what the window asks.
enum class ServiceProblem {
    NotInstalled, // no service of that name on the system bus, nor one to start
    NotAllowed,   // the service refused this user
    Busy,         // another window's changes are applied through the service
    NoAnswer,     // no system bus, or the service did not answer in time
    Broken,       // the service runs but cannot keep its journal
    NoAuthority,  // the service's authority (polkit) did not answer: nothing could be allowed
};

// The problem an error reply of the service (or of the bus on its behalf) stands for;
// std::nullopt for errors that concern only the call's arguments or the configuration.
std::optional<ServiceProblem> ProblemOfError(const QString& errorName);

// The window's line to the network service on the system bus. Calls wait for their answer
// at most kCallTimeoutMs (the steps that make them run on the window's thread and take
// milliseconds) unless they say how long; the service is started by the bus on the first
// call. The first call that fails for a ServiceProblem emits serviceProblem, once for the
// whole run, so that the user is told once why network protection is not available.
// Calls may come from any thread (a slow preparation runs on a worker thread); the signal
// is then emitted on that thread.
class ServiceConnection final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ServiceConnection)

public:
    static constexpr int kCallTimeoutMs = 5000;

    explicit ServiceConnection(QDBusConnection bus, QObject* parent = nullptr);
    ~ServiceConnection() override;

    // The service's methods as generated from its interface (net.lumvex.Network1.xml), for
    // calls from this object's thread; each waits at most kCallTimeoutMs.
    NetworkServiceProxy& proxy() { return *m_proxy; }
    // The reply of `makeCall` (a call of proxy()), waited for; a call the bus refused for a
    // full queue is made again as call() makes it, and a failure is noted as call() notes it.
    template <typename MakeCall> auto send(MakeCall makeCall, int timeoutMs = kCallTimeoutMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        auto reply = Settled(makeCall());
        for (int pauseMs = kFirstRetryMs;
             RefusedByTheBus(reply.error().name()) && deadline.remainingTime() > pauseMs;
             pauseMs = NextRetryPause(pauseMs)) {
            QThread::msleep(ulong(pauseMs));
            reply = Settled(makeCall());
        }
        if (!reply.isValid())
            noteError(reply.error().name(), reply.error().message());
        return reply;
    }

    // The reply (a method return or an error message) of one call of the service.
    QDBusMessage call(const QString& method, const QList<QVariant>& arguments = {},
                      int timeoutMs = kCallTimeoutMs);

    // What a failed call of the service, made elsewhere on this connection's bus, met: as
    // for call().
    void noteError(const QString& errorName, const QString& errorMessage);
    QDBusConnection bus() const { return m_bus; }

    // The first problem met, if any, and the service's own words on it (the reason of a
    // refusal, empty when the bus answered for it).
    std::optional<ServiceProblem> problem() const;
    QString problemDetail() const;

Q_SIGNALS:
    void serviceProblem(lumvex::platform::ServiceProblem problem);
    // The service went from the bus (it ended, or was killed). Whatever it had applied for
    // this window, the next service puts back when it starts: it plays its journal back.
    // Emitted on the thread of this object, from the event loop.
    void serviceGone();

private:
    // The bus refuses to queue a call while the service's queue of unread messages is full
    // (a caller flooding it with big messages) or while this connection waits for too many
    // replies. Such a call never reached the service: sending it again cannot repeat it.
    static bool RefusedByTheBus(const QString& errorName);
    static constexpr int kFirstRetryMs = 20;
    static constexpr int kLongestRetryMs = 200;
    static int NextRetryPause(int pauseMs) { return std::min(pauseMs * 2, kLongestRetryMs); }
    template <typename... Types>
    static QDBusPendingReply<Types...> Settled(QDBusPendingReply<Types...> reply)
    {
        reply.waitForFinished();
        return reply;
    }
    template <typename Type> static QDBusReply<Type> Settled(QDBusReply<Type> reply)
    {
        return reply;
    }

    QDBusConnection m_bus;
    QDBusServiceWatcher m_watcher;
    std::unique_ptr<NetworkServiceProxy> m_proxy;
    QString m_problemDetail;
    mutable QMutex m_lock; // guards m_problem
    std::optional<ServiceProblem> m_problem;
};

} // namespace lumvex::platform
