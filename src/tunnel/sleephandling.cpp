// The connection across the system's sleep and changes of the machine's network.
#include "tunnel/sleephandling.h"

#include "common/appstate.h"
#include "platform/defaultroutewatch.h"
#include "platform/sleepwatch.h"
#include "tunnel/connectioncontroller.h"

#include <QTimer>

namespace lumvex {

// Decides from the three names alone, so the order of the tests is the rule. With "eth0" recorded
// and the tunnel on "ppp0", a route now by "ppp0" keeps "eth0", while one by "wlan0" gives a drop
// with "wlan0" recorded.
UplinkVerdict JudgeUplink(const QString& recorded, const QString& now,
                          const QString& tunnelInterface)
{
    // The old name is kept through a gap: "eth0", then no route, then "wlan0" is still a drop at
    // the last step, and a return to "eth0" is none.
    if (now.isEmpty() || now == tunnelInterface || now == recorded)
        return {.dropped = false, .recorded = recorded};
    if (recorded.isEmpty())
        return {.dropped = false, .recorded = now};
    return {.dropped = true, .recorded = now};
}

// Returns true when it started a disconnect. `done` is called in both cases: before the return
// when there is nothing to end, otherwise by the disconnect's own callback.
bool ConnectionController::endForSleep(const std::function<void()>& done)
{
    // A connect command still preparing ends as well; a disconnect under way goes on.
    const bool live = !m_endedForClose && m_phase != ConnectionPhase::Idle &&
                      m_phase != ConnectionPhase::Disconnecting;
    if (!live) {
        if (done)
            done();
        return false;
    }
    note(QStringLiteral("The system goes to sleep"));
    m_endedForSleep = true;
    // The lambda holds a copy of `done`, because the reference may no longer be valid when the
    // disconnect finishes.
    runDisconnect(Variant::User, [done] {
        if (done)
            done();
    });
    return true;
}

// The drop check does the rest, as at a drop: with redial on it dials the selected line
// again (and the check's later ticks retry), otherwise its notice repeats at each tick.
void ConnectionController::resumeAfterSleep()
{
    if (!m_endedForSleep)
        return;
    // Cleared ahead of the next test, so one sleep leads to at most one resumption, even when that
    // test returns early.
    m_endedForSleep = false;
    if (m_endedForClose || m_deps.state.connection.VpnConnected)
        return;
    note(QStringLiteral("The system woke from sleep"));
    m_dropNoticeRepeats = true;
    m_dropCheckTimer->start();
    // The first check runs at once instead of after the timer's first interval.
    dropCheckTick();
}

void ConnectionController::dropForNetworkChange(const QString& why)
{
    if (!m_deps.state.connection.VpnConnected || m_endedForClose)
        return;
    note(QStringLiteral("The network changed under the connection (%1)").arg(why));
    // The log is noted before the hang-up, while handle() still stands for the dial that is
    // ending.
    noteDialLog(handle());
    hangUpAndDeleteEntry();
    dropCheckTick();
}

SleepHandling::SleepHandling(Dependencies deps, QObject* parent)
    : QObject(parent), m_deps(std::move(deps))
{
    // Taken from m_deps, since `deps` has already been moved from.
    ConnectionController* connection = &m_deps.connection;
    connect(connection, &ConnectionController::connected, this, &SleepHandling::connectionUp);
    connect(connection, &ConnectionController::disconnected, this, &SleepHandling::connectionDown);
    if (m_deps.sleep) {
        connect(m_deps.sleep, &platform::SleepWatch::sleepComing, this,
                &SleepHandling::sleepComing);
        connect(m_deps.sleep, &platform::SleepWatch::resumed, this, &SleepHandling::resumed);
    }
    if (m_deps.routes)
        connect(m_deps.routes, &platform::DefaultRouteWatch::changed, this,
                &SleepHandling::routesChanged);
}

void SleepHandling::connectionUp()
{
    if (m_deps.sleep)
        m_deps.sleep->holdSleep();
    // A name left from an earlier connection would make the first route change look like a drop.
    // With nothing recorded, JudgeUplink returns the present interface, or empty when that is the
    // tunnel's own, and routesChanged() then records the first other one.
    m_uplink.clear();
    if (m_deps.routes)
        m_uplink = JudgeUplink({}, m_deps.routes->defaultInterface(), tunnelInterface()).recorded;
}

void SleepHandling::connectionDown()
{
    // Before a sleep the hold goes once the whole disconnect has run.
    if (m_deps.sleep && !m_sleeping)
        m_deps.sleep->releaseSleep();
}

void SleepHandling::sleepComing()
{
    // Set before the call, because endForSleep() may run the callback before it returns. While it
    // is set, connectionDown() leaves the hold in place.
    m_sleeping = true;
    m_deps.connection.endForSleep([this] {
        m_sleeping = false;
        if (m_deps.sleep)
            m_deps.sleep->releaseSleep();
    });
}

void SleepHandling::resumed()
{
    m_deps.connection.resumeAfterSleep();
}

void SleepHandling::routesChanged()
{
    if (!m_deps.state.VpnConnected)
        return;
    // `routes` needs no null test here: the constructor connects this slot only when there is a
    // watch.
    const QString now = m_deps.routes->defaultInterface();
    const UplinkVerdict verdict = JudgeUplink(m_uplink, now, tunnelInterface());
    const QString before = m_uplink;
    // Stored before the drop is reported, so that the same change is not judged a second time;
    // `before` keeps the old name for the note.
    m_uplink = verdict.recorded;
    if (verdict.dropped) {
        m_deps.connection.dropForNetworkChange(
            QStringLiteral("the default route left by %1, now by %2").arg(before, now));
    }
}

QString SleepHandling::tunnelInterface() const
{
    return m_deps.tunnelInterface ? m_deps.tunnelInterface() : QString();
}

} // namespace lumvex
