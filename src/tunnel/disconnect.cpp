// The disconnect, with the stop report that tells the back end how the connection went.
#include "backend/connectionreports.h"
#include "platform/dialer.h"
#include "tunnel/connectioncontroller.h"
#include "tunnel/connectiontexts.h"
#include "tunnel/connectionview.h"
#include "tunnel/reportvalues.h"

#include <QTimer>

namespace lumvex {

void ConnectionController::disconnectClicked()
{
    runDisconnect(Variant::User, {});
}

void ConnectionController::disconnectThen(std::function<void()> then)
{
    runDisconnect(Variant::User, std::move(then));
}

void ConnectionController::disconnectForIpChange()
{
    disconnectForIpChangeThen({});
}

void ConnectionController::disconnectForIpChangeThen(std::function<void()> then)
{
    Q_EMIT ipChangeStarted();
    runDisconnect(Variant::IpChange, std::move(then));
}

// A live, reported connection first sends its stop report; the rest of the disconnect
// runs when the reply (or the request's failure) arrives, and the timers and clicks keep
// running meanwhile.
void ConnectionController::runDisconnect(Variant variant, std::function<void()> then)
{
    ConnectionView& view = m_deps.view;
    ConnectionState& c = m_deps.state.connection;
    // A connect command waiting somewhere ends there.
    m_run.reset();

    view.setStatusText(localize(connectiontext::kDisconnecting));
    note(variant == Variant::User ? QStringLiteral("Disconnect")
                                  : QStringLiteral("Disconnect for an IP change"));
    if (!c.ReportsSuppressed &&
        m_deps.dialer.dialStatus(handle()).state == platform::kDialStateConnected) {
        setPhase(ConnectionPhase::Disconnecting);
        const Step reported = waitFor([this, variant, then = std::move(then)] {
            finishDisconnect(variant);
            if (then)
                then();
        });
        SendStopReport(m_deps.client,
                       ReportOfConnection(m_deps.dialer, m_deps.state, nowMs(), ReportKind::Stop),
                       this, [this, reported](std::optional<QString> reply) {
                           note(reply ? QStringLiteral("Stop report: sent")
                                      : QStringLiteral("Stop report: no answer from the back end"));
                           reported();
                       });
        return;
    }
    finishDisconnect(variant);
    if (then)
        then();
}

void ConnectionController::finishDisconnect(Variant variant)
{
    using Label = ConnectionView::Label;
    ConnectionView& view = m_deps.view;
    view.unlockConnectControls();
    setPhase(ConnectionPhase::Idle);
    view.showDisconnectedControls();
    view.setStatusPanelText(localize(connectiontext::kDisconnectedPanel));
    view.setStatusText(localize(connectiontext::kDisconnectedStatus));
    view.setLabelRed(Label::Line, false);
    view.setLabelRed(Label::Traffic, false);
    m_deps.dialer.resetCounters(handle());
    m_dropCheckTimer->stop();
    const quint32 dial = handle();
    hangUpAndDeleteEntry();
    noteDialLog(dial);
    note(QStringLiteral("Hung up"));
    if (variant == Variant::User)
        m_autoChangeTimer->stop();
    undoNetworkChanges();
    Q_EMIT disconnected();
}

} // namespace lumvex
