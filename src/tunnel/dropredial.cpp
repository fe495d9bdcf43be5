// Drop detection and redial: the drop check watches the live connection; a connection
// that went down by itself is torn down, the network put back and, when the user asked for
// it, the selected line dialled again.
#include "common/textflag.h"
#include "platform/dialer.h"
#include "tunnel/connectioncontroller.h"
#include "tunnel/connectiontexts.h"
#include "tunnel/connectionview.h"

#include <QTimer>

namespace lumvex {

namespace {

constexpr int kMsPerSecond = 1000;

} // namespace

// Runs every tick while the tunnel is down: with redial off the notice repeats at each
// tick until a new connection or a disconnect; a redial still dialling at the next tick
// is hung up and dialled anew.
void ConnectionController::dropCheckTick()
{
    const platform::DialStatus status = m_deps.dialer.dialStatus(handle());
    if (status.state == platform::kDialStateConnected && status.text == platform::kConnectedText)
        return;

    ConnectionView& view = m_deps.view;
    const OptionGlobals& options = m_deps.state.options;
    // With redial off only a connection that was up can drop. Once its drop is handled, a
    // later tick repeats the notice until a new attempt starts, and leaves that attempt
    // alone.
    if (!IsFlagOn(options.RedialMode) && m_phase != ConnectionPhase::Connected) {
        if (m_dropNoticeRepeats)
            showDropNotice();
        return;
    }
    noteDialLog(handle());
    note(QStringLiteral("The connection dropped (dial state %1: %2)")
             .arg(status.state)
             .arg(status.text));
    showDropNotice();
    view.unlockConnectControls();
    setPhase(ConnectionPhase::Idle);
    hangUpAndDeleteEntry();
    // No stop report for a dropped connection, and a lock stays in force.
    undoNetworkChanges();
    m_dropNoticeRepeats = !IsFlagOn(options.RedialMode);
    Q_EMIT disconnected();

    if (IsFlagOn(options.RedialMode)) {
        note(QStringLiteral("Redial"));
        connectClicked();
        ++m_redialCount;
        bool ok = false;
        const int seconds = options.RedialSeconds.toInt(&ok);
        if (ok && seconds > 0)
            m_dropCheckTimer->setInterval(seconds * kMsPerSecond);
    }
    // Past the limit the check ends after each redial; the next connection starts it again.
    if (m_redialCount >= kRedialCountLimit)
        m_dropCheckTimer->stop();
}

void ConnectionController::showDropNotice()
{
    m_deps.view.setLabelRed(ConnectionView::Label::Status, true);
    m_deps.view.setStatusText(localize(connectiontext::kDroppedStatus));
    m_deps.messages.Balloon(localize(connectiontext::kDroppedBalloonTitle),
                            localize(connectiontext::kDroppedBalloonText));
}

} // namespace lumvex
