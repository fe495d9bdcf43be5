// The connection controller: its timers and the procedures the connect command, the
// monitor and the disconnect share.
#include "tunnel/connectioncontroller.h"

#include "backend/serviceclient.h"
#include "netconfig/netconfig.h"
#include "platform/dialer.h"
#include "tunnel/connectionlog.h"
#include "tunnel/connectionview.h"

#include <QTimer>

namespace lumvex {

namespace {

// Sets up the controller's timers and helpers and holds the procedures that its commands share.
// The phase is the hub: setPhase() keeps the connected flag and the dial timers in step with it
// and then tells the listeners. Hang-up, network undo and logging act on the shared application
// state, and the network and the log are optional. endForClose() shuts everything down for good,
// while waiting() tells whether steps are still outstanding.
QTimer* MakeTimer(QObject* parent, const char* name, int intervalMs)
{
    // Owned by its parent and not started; each timer starts where its phase or command needs it.
    auto* timer = new QTimer(parent);
    timer->setObjectName(QLatin1String(name));
    timer->setInterval(intervalMs);
    return timer;
}

} // namespace

ConnectionController::ConnectionController(Dependencies deps, QObject* parent)
    : QObject(parent), m_deps(std::move(deps))
{
    // Empty dependencies get working defaults first, because nowMs() and the connect command call
    // them without a test.
    if (!m_deps.clock)
        m_deps.clock = [] { return QDateTime::currentDateTime(); };
    if (!m_deps.random)
        m_deps.random = SystemRandom();
    const ConnectionTimings& t = m_deps.timings;

    m_dialPollTimer = MakeTimer(this, "dialupstatus", t.dialPollMs);
    m_dialDeadlineTimer = MakeTimer(this, "dialupcheck", t.dialDeadlineMs);
    m_connectedNoticeTimer = MakeTimer(this, "Timer2", t.connectedNoticeMs);
    m_dropCheckTimer = MakeTimer(this, "autodialstatus", t.dropCheckMs);
    // The interval 0 is a placeholder: startDial() sets the real period before starting it, since
    // a repeating timer at 0 would fire on every pass of the event loop.
    m_autoChangeTimer = MakeTimer(this, "autochangeline", 0);
    connect(m_dialPollTimer, &QTimer::timeout, this, &ConnectionController::dialPollTick);
    connect(m_dialDeadlineTimer, &QTimer::timeout, this, &ConnectionController::dialDeadlineTick);
    connect(m_connectedNoticeTimer, &QTimer::timeout, this,
            &ConnectionController::connectedNoticeTick);
    connect(m_dropCheckTimer, &QTimer::timeout, this, &ConnectionController::dropCheckTick);
    connect(m_autoChangeTimer, &QTimer::timeout, this, &ConnectionController::autoChangeTick);

    const auto now = [this] { return nowMs(); };
    m_traffic = new TrafficDisplay(m_deps.view, m_deps.dialer, m_deps.state, m_deps.messages, now,
                                   t.trafficMs, this);
    // The heartbeat ends a connection through disconnectThen(), the same path that the connect
    // command uses when the back end gives no answer.
    m_heartbeat = new Heartbeat(
        Heartbeat::Dependencies{
            .view = m_deps.view,
            .dialer = m_deps.dialer,
            .state = m_deps.state,
            .client = m_deps.client,
            .messages = m_deps.messages,
            .codes = HeartbeatReplyCodes::FromBuildConfig(),
            .endConnection =
                [this](std::function<void()> then) { disconnectThen(std::move(then)); },
            .nowMs = now,
            .firstDelayMs = t.firstHeartbeatMs,
            .secondDelayMs = t.secondHeartbeatMs,
            .log = m_deps.log,
        },
        this);

    // The tunnel's DNS goes to the adapter that carries the tunnel's client address.
    if (m_deps.network) {
        // Asked at the time of need, so it uses the handle of that moment; a tunnel that cannot be
        // read gives an empty address.
        m_deps.network->setTunnelClientAddress([this] {
            const platform::TunnelInfo tunnel = m_deps.dialer.tunnel(handle());
            return tunnel.error == 0 ? tunnel.clientAddress : QString();
        });
    }
}

ConnectionController::~ConnectionController()
{
    // The callback given in the constructor captures this object, so it is withdrawn before the
    // object goes.
    if (m_deps.network)
        m_deps.network->setTunnelClientAddress({});
}

quint32 ConnectionController::handle() const
{
    return static_cast<quint32>(m_deps.state.connection.ConnHandle);
}

qint64 ConnectionController::nowMs() const
{
    return m_deps.clock().toMSecsSinceEpoch();
}

void ConnectionController::hangUpAndDeleteEntry()
{
    ConnectionState& c = m_deps.state.connection;
    // Either one is enough to go on: a dial that failed to start has an entry but no handle.
    if (c.ConnHandle == 0 && c.EntryName.isEmpty())
        return;
    // The handle is cleared only on success. After a failure it stays, so a later call can try the
    // same dial again.
    if (m_deps.dialer.endDial(handle(), c.EntryName, m_deps.timings.hangUpWaitMs) == 0)
        c.ConnHandle = 0;
}

void ConnectionController::undoNetworkChanges()
{
    if (!m_deps.network)
        return;
    // Copied before the undo, which changes the flags that the log compares.
    const NetworkFlags before = m_deps.state.network;
    m_deps.network->UndoNetworkChanges();
    noteNetworkChanges(before);
}

void ConnectionController::note(const QString& text)
{
    if (m_deps.log)
        m_deps.log->add(text);
}

// Copies the dialer's new log lines into the connection log. With 3 lines noted and 2 more
// returned, the count becomes 5 and the next call asks from there.
void ConnectionController::noteDialLog(quint32 dial)
{
    if (!m_deps.log || dial == 0)
        return;
    const QStringList lines = m_deps.dialer.dialLog(dial, m_notedDialLogLines);
    m_notedDialLogLines += int(lines.size());
    for (const QString& line : lines)
        note(QStringLiteral("dialer: ") + line);
}

void ConnectionController::noteNetworkChanges(const NetworkFlags& before)
{
    const QStringList changes =
        DescribeNetworkChanges(before, m_deps.state.network, m_deps.state.options.DnsServers);
    for (const QString& change : changes)
        note(change);
}

void ConnectionController::stopRunningReports()
{
    m_traffic->trafficTimer()->stop();
    m_heartbeat->stop();
}

// The one place here that changes the phase, so the flag, the timers and the signal cannot drift
// apart.
void ConnectionController::setPhase(ConnectionPhase phase)
{
    // Setting the same phase again neither restarts the dial timers nor repeats the signal.
    if (phase == m_phase)
        return;
    const ConnectionPhase before = m_phase;
    m_phase = phase;
    // Still true while disconnecting; it falls only when the phase moves on.
    m_deps.state.connection.VpnConnected =
        phase == ConnectionPhase::Connected || phase == ConnectionPhase::Disconnecting;
    // The dial's poll and deadline belong to the dialling phase.
    if (before == ConnectionPhase::Dialling) {
        m_dialDeadlineTimer->stop();
        m_dialPollTimer->stop();
    }
    if (phase == ConnectionPhase::Dialling) {
        m_dialPollTimer->start();
        m_dialDeadlineTimer->start();
    }
    // Idle: nothing is shown or reported any more.
    if (phase == ConnectionPhase::Idle)
        stopRunningReports();
    // Sent last, so listeners find the phase, the flag and the timers already settled.
    Q_EMIT phaseChanged(phase);
}

// Final: the flag is set first and refuses later connects and dials, and without m_run the steps
// still waiting have no current attempt to continue.
void ConnectionController::endForClose()
{
    m_endedForClose = true;
    m_run.reset();
    for (QTimer* timer :
         {m_dialPollTimer, m_dialDeadlineTimer, m_connectedNoticeTimer, m_dropCheckTimer,
          m_autoChangeTimer, m_traffic->trafficTimer(), m_heartbeat->heartbeatTimer(),
          m_heartbeat->firstHeartbeatTimer(), m_heartbeat->secondHeartbeatTimer()})
        timer->stop();
    setPhase(ConnectionPhase::Idle);
}

void ConnectionController::autoChangeTick()
{
    runAutoChange({});
}

// The handler takes over `done` and with it the duty to call it. Without a handler it is called
// here, so the caller is not left waiting.
void ConnectionController::runAutoChange(std::function<void()> done)
{
    Q_EMIT autoChangeDue();
    if (m_autoChangeHandler)
        m_autoChangeHandler(std::move(done));
    else if (done)
        done();
}

bool ConnectionController::waiting() const
{
    // Covers the steps wrapped by waitFor() and whatever the heartbeat itself still waits for.
    return m_waiting > 0 || m_heartbeat->waiting();
}

} // namespace lumvex
