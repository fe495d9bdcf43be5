#pragma once

#include "backend/connectionreports.h"
#include "common/appstate.h"
#include "common/messagepresenter.h"

#include <QObject>
#include <functional>
#include <optional>

class QTimer;

namespace lumvex {

class ConnectionLog;
class ConnectionView;
class ServiceClient;

namespace platform {
class Dialer;
}

// The reports of a live connection to the back end, which may end the connection: a first
// report shortly after the tunnel came up, a second one after that, then one every period.
// The first and second report timers stop after their report completed (whatever the
// reply) or when they find no live connection, the first starting the second; a failed
// request keeps them ticking. All three belong to the connection that started them and stop
// with it. They are precise: the back end sees their intervals, and none fires early. A
// reply that says the account is over its limit, expired or used up ends the connection
// and tells the user.
//
// A report does not wait for its reply: the tick sends it and returns, and the reply is
// read when it arrives. A reply that arrives after its connection's timers stopped is
// dropped.
class Heartbeat final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Heartbeat)
public:
    static constexpr int kFirstHeartbeatDelayMs = 4000;
    static constexpr int kSecondHeartbeatDelayMs = 16000;

    struct Dependencies
    {
        ConnectionView& view;
        platform::Dialer& dialer;
        AppState& state;
        const ServiceClient& client;
        Messages messages;
        HeartbeatReplyCodes codes;
        // The user's disconnect, run before an account ending is told; it runs its
        // argument once it is complete.
        std::function<void(std::function<void()>)> endConnection;
        // The wall clock in milliseconds since the epoch.
        std::function<qint64()> nowMs;
        int firstDelayMs = kFirstHeartbeatDelayMs;
        int secondDelayMs = kSecondHeartbeatDelayMs;
        // Null: the reports' results are not logged.
        ConnectionLog* log = nullptr;
    };

    explicit Heartbeat(Dependencies deps, QObject* parent = nullptr);

    // The tunnel came up with reports on: the first report's timer and the regular one
    // (every periodMs) start.
    void start(int periodMs);
    // The connection ended or sends no reports: every report timer stops.
    void stop();

    // A report waits for its reply.
    bool waiting() const { return m_waiting > 0; }

    QTimer* heartbeatTimer() const { return m_regular; }
    QTimer* firstHeartbeatTimer() const { return m_first; }
    QTimer* secondHeartbeatTimer() const { return m_second; }

public Q_SLOTS:
    void heartbeatTick();
    void firstHeartbeatTick();
    void secondHeartbeatTick();

private:
    enum class Role { Regular, First, Second };
    void tick(Role role);
    void replied(Role role, const std::optional<QString>& reply);
    // The first and second report timers after a report (or none): the first hands over
    // to the second, the second stops.
    void handOver(Role role);
    void endAccount(HeartbeatVerdict verdict);

    Dependencies m_deps;
    QTimer* m_regular = nullptr;
    QTimer* m_first = nullptr;
    QTimer* m_second = nullptr;
    // Counts the connections whose timers started or stopped: a reply for an older one is
    // dropped.
    quint64 m_generation = 0;
    int m_waiting = 0;
};

} // namespace lumvex
