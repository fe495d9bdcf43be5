// The connection monitor: the dial poll, the deadline and the connected notice, and the
// steps into the connected state or back to idle.
#include "common/textflag.h"
#include "netconfig/netconfig.h"
#include "platform/dialer.h"
#include "platform/dialerrors.h"
#include "tunnel/connectioncontroller.h"
#include "tunnel/connectiontexts.h"
#include "tunnel/connectionview.h"
#include "tunnel/monitorrules.h"

#include <QTimer>

namespace lumvex {

namespace {

constexpr int kMsPerSecond = 1000;

} // namespace

// The dial's state moves the dialling phase on: connected, failed, or still in progress.
void ConnectionController::dialPollTick()
{
    // Nothing is dialled any more (the attempt was hung up): nothing to watch.
    if (m_phase != ConnectionPhase::Dialling || m_deps.state.connection.ConnHandle == 0) {
        m_dialPollTimer->stop();
        return;
    }
    const platform::DialStatus status = m_deps.dialer.dialStatus(handle());
    noteDialLog(handle());
    if (status.state != m_notedDialState || status.text != m_notedDialText) {
        m_notedDialState = status.state;
        m_notedDialText = status.text;
        note(QStringLiteral("Dial state %1: %2").arg(status.state).arg(status.text));
    }
    const DialProgress progress = ReadDialProgress(status.state, status.text);
    if (progress == DialProgress::Connected) {
        applyConnectedState();
        return;
    }
    m_deps.view.setLabelRed(ConnectionView::Label::Status, true);
    if (progress == DialProgress::Failed)
        dialFailed(status.state);
}

void ConnectionController::dialDeadlineTick()
{
    if (m_phase != ConnectionPhase::Dialling) {
        m_dialDeadlineTimer->stop();
        return;
    }
    const platform::DialStatus status = m_deps.dialer.dialStatus(handle());
    noteDialLog(handle());
    if (status.state == platform::kDialStateConnected)
        applyConnectedState();
    else
        dialTimedOut();
}

void ConnectionController::connectedNoticeTick()
{
    ConnectionView& view = m_deps.view;
    const LoginState& login = m_deps.state.login;
    // The account, then the line: the tray's tooltip gives the public address once known.
    const QString notice = ConnectedNotice(language(), login.UserName, login.AccountSummary) +
                           QLatin1Char('\n') + LineStatus(language(), m_dialledLine);
    if (m_deps.dialer.dialStatus(handle()).text != platform::kConnectedText)
        return;
    view.setStatusText(localize(connectiontext::kConnectedStatus));
    view.setStatusPanelText(localize(connectiontext::kConnectedPanel));
    if (IsFlagOn(m_deps.state.options.MinimizeOnConnectMode))
        view.minimizeToTray();
    const QString caption = view.windowCaption();
    view.setTrayHint(caption);
    m_deps.messages.Balloon(caption, notice);
    m_connectedNoticeTimer->stop();
    m_deps.state.connection.SpeedTestRunning = false;
    Q_EMIT batchTestEndRequested();
}

void ConnectionController::applyConnectedState()
{
    ConnectionView& view = m_deps.view;
    AppState& state = m_deps.state;
    setPhase(ConnectionPhase::Connected);
    if (m_deps.log) {
        const platform::TunnelInfo tunnel = m_deps.dialer.tunnel(handle());
        note(QStringLiteral("Connected: interface %1, address %2, server end %3")
                 .arg(tunnel.interfaceName, tunnel.clientAddress, tunnel.serverAddress));
    }
    view.showConnectedControls();
    view.setLabelRed(ConnectionView::Label::Status, true);
    view.setStatusText(localize(connectiontext::kConnectedStatus));
    view.setStatusPanelText(localize(connectiontext::kConnectedPanel));
    if (m_deps.network) {
        const NetworkFlags before = state.network;
        m_deps.network->ApplyTunnelDns(state.options.DnsServers);
        noteNetworkChanges(before);
    }
    m_traffic->trafficTimer()->start();
    if (state.connection.ReportsSuppressed)
        m_heartbeat->stop();
    else
        m_heartbeat->start(HeartbeatPeriodMs(state.login.HeartbeatIntervalMs));
    // The live connection does not need its entry any more.
    m_deps.dialer.deleteEntry(state.connection.EntryName);
    m_dropCheckTimer->start();
    Q_EMIT connected();
}

void ConnectionController::dialFailed(int code)
{
    ConnectionView& view = m_deps.view;
    note(QStringLiteral("The dial failed: error %1 %2")
             .arg(code)
             .arg(platform::DialErrorText(code)));
    view.setStatusText(DialErrorStatus(language(), code));
    view.unlockConnectControls();
    setPhase(ConnectionPhase::Idle);
    m_deps.dialer.resetCounters(handle());
    hangUpAndDeleteEntry();
    undoNetworkChanges();
    moveToNextLine();
}

void ConnectionController::dialTimedOut()
{
    ConnectionView& view = m_deps.view;
    note(QStringLiteral("No connection within %1 s: the dial ends")
             .arg(m_deps.timings.dialDeadlineMs / kMsPerSecond));
    view.setLabelRed(ConnectionView::Label::Status, true);
    view.setStatusText(localize(connectiontext::kDialTimedOut));
    view.unlockConnectControls();
    setPhase(ConnectionPhase::Idle);
    hangUpAndDeleteEntry();
    undoNetworkChanges();
    moveToNextLine();
}

// With automatic IP change on and running, a failed attempt does not wait for the next
// scheduled change: after a short pause the change runs at once, and its schedule starts
// again once that change has ended.
void ConnectionController::moveToNextLine()
{
    const std::optional<int> period = AutoChangePeriodMs(m_deps.state.options);
    if (!period || !m_autoChangeTimer->isActive())
        return;
    m_autoChangeTimer->stop();
    after(m_deps.timings.nextLinePauseMs, [this, period = *period] {
        if (m_endedForClose)
            return;
        m_autoChangeTimer->setInterval(period);
        runAutoChange([this] {
            if (!m_endedForClose)
                m_autoChangeTimer->start();
        });
    });
}

} // namespace lumvex
