// The disconnect, with the stop report that tells the back end how the connection went.
#include "backend/connectionreports.h"
#include "platform/dialer.h"
#include "tunnel/connectioncontroller.h"
#include "tunnel/connectiontexts.h"
#include "tunnel/connectionview.h"
#include "tunnel/pumpwait.h"
#include "tunnel/reportvalues.h"

#include <QTimer>

namespace lumvex {

void ConnectionController::disconnectClicked()
{
    runDisconnect(Variant::User);
}

void ConnectionController::disconnectForIpChange()
{
    Q_EMIT ipChangeStarted();
    runDisconnect(Variant::IpChange);
}

void ConnectionController::runDisconnect(Variant variant)
{
    using Label = ConnectionView::Label;
    ConnectionView& view = m_deps.view;
    ConnectionState& c = m_deps.state.connection;
    // A connect command waiting somewhere ends there.
    ++m_attempt;

    view.setStatusText(localize(connectiontext::kDisconnecting));
    note(variant == Variant::User ? QStringLiteral("Disconnect")
                                  : QStringLiteral("Disconnect for an IP change"));
    if (!c.ReportsSuppressed &&
        m_deps.dialer.dialStatus(handle()).state == platform::kDialStateConnected) {
        const std::optional<QString> reply = SendStopReport(
            m_deps.client, ReportOfConnection(m_deps.dialer, m_deps.state, nowMs(), false));
        note(reply ? QStringLiteral("Stop report: sent")
                   : QStringLiteral("Stop report: no answer from the back end"));
        DispatchPendingEvents();
    }
    view.unlockConnectControls();
    stopRunningReports();
    c.VpnConnected = false;
    view.showDisconnectedControls();
    view.setStatusPanelText(localize(connectiontext::kDisconnectedPanel));
    view.setStatusText(localize(connectiontext::kDisconnectedStatus));
    view.setLabelRed(Label::Line, false);
    view.setLabelRed(Label::Traffic, false);
    m_deps.dialer.resetCounters(handle());
    m_dialDeadlineTimer->stop();
    m_dropCheckTimer->stop();
    const quint32 dial = handle();
    hangUpAndDeleteEntry();
    noteDialLog(dial);
    note(QStringLiteral("Hung up"));
    if (variant == Variant::User)
        m_autoChangeTimer->stop();
    undoNetworkChanges();
    setPhase(ConnectionPhase::Idle);
    Q_EMIT disconnected();
}

} // namespace lumvex
