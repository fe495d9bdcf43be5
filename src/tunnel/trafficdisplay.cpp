/*
 * Shows the live connection's traffic and online time at each timer tick. A tick first asks the
 * dialer for the dial's state and, if it is connected, formats the counters and passes the text to
 * the view. The connection handle and start time are read from the shared application state each
 * time, so a new dial needs no set-up here.
 */
#include "tunnel/trafficdisplay.h"

#include "platform/dialer.h"
#include "tunnel/connectiontexts.h"
#include "tunnel/connectionview.h"

#include <QTimer>

namespace lumvex {

TrafficDisplay::TrafficDisplay(ConnectionView& view, platform::Dialer& dialer,
                               const AppState& state, Messages messages,
                               std::function<qint64()> nowMs, int intervalMs, QObject* parent)
    : QObject(parent), m_view(view), m_dialer(dialer), m_state(state),
      m_messages(std::move(messages)), m_nowMs(std::move(nowMs))
{
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("rast12"));
    m_timer->setInterval(intervalMs);
    // The timer is only prepared here; it ticks once it has been started through trafficTimer().
    connect(m_timer, &QTimer::timeout, this, &TrafficDisplay::trafficTick);
}

void TrafficDisplay::trafficTick()
{
    const platform::DialStatus status =
        m_dialer.dialStatus(static_cast<quint32>(m_state.connection.ConnHandle));
    // Either sign of a connected dial is enough: the tick is skipped only when both the state and
    // the text say otherwise.
    if (status.state != platform::kDialStateConnected && status.text != platform::kConnectedText)
        return;
    using Label = ConnectionView::Label;
    m_view.setTrafficPanelText(currentText());
    m_view.setLabelRed(Label::Traffic, true);
    m_view.setTrafficText(currentText());
    m_view.setLabelRed(Label::Status, true);
    m_view.setLabelRed(Label::Line, true);
    m_view.setOnlineTime(m_nowMs() - m_state.connection.ConnectStartTime);
}

QString TrafficDisplay::currentText() const
{
    const ConnectionState& c = m_state.connection;
    const platform::TrafficCounters counters =
        m_dialer.counters(static_cast<quint32>(c.ConnHandle));
    // When the counters can't be read, both amounts show as 0 and the online time still goes on.
    const quint32 sent = counters.error == 0 ? counters.sentBytes : 0;
    const quint32 received = counters.error == 0 ? counters.receivedBytes : 0;
    return TrafficText(m_messages.languageCode(), sent, received, m_nowMs() - c.ConnectStartTime);
}

} // namespace lumvex
