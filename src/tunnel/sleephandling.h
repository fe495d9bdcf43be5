#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace lumvex {

class ConnectionController;
struct ConnectionState;

namespace platform {
class DefaultRouteWatch;
class SleepWatch;
} // namespace platform

// What a change of the default route's interface means for a live tunnel. `recorded` is
// the interface seen while connected so far (empty: none yet, as with the lock, which
// deletes the default routes); no default route now, or the tunnel's own, is no change; the
// first interface seen is recorded; another one after it is a drop.
struct UplinkVerdict
{
    bool dropped = false;
    QString recorded;
};
UplinkVerdict JudgeUplink(const QString& recorded, const QString& now,
                          const QString& tunnelInterface);

// The connection and the machine around it: while a connection is up, the system's sleep
// is held so that the connection ends cleanly before it (stop report, hang-up, the network
// put back, a lock kept) and is then let go; when the system wakes, the connection goes on
// as a dropped one (the redial when it is on). While connected, a change of the interface
// the default route leaves by is a drop. Either watch may be absent.
class SleepHandling final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SleepHandling)
public:
    struct Dependencies
    {
        ConnectionController& connection;
        const ConnectionState& state;
        platform::SleepWatch* sleep = nullptr;
        platform::DefaultRouteWatch* routes = nullptr;
        // The live tunnel's interface (empty: none).
        std::function<QString()> tunnelInterface;
    };

    explicit SleepHandling(Dependencies deps, QObject* parent = nullptr);

private:
    void connectionUp();
    void connectionDown();
    void sleepComing();
    void resumed();
    void routesChanged();
    QString tunnelInterface() const;

    Dependencies m_deps;
    QString m_uplink;
    bool m_sleeping = false;
};

} // namespace lumvex
