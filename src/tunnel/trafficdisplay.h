#pragma once

#include "common/appstate.h"
#include "common/messagepresenter.h"

#include <QObject>
#include <functional>

class QTimer;

namespace lumvex {

class ConnectionView;

namespace platform {
class Dialer;
}

// The traffic and online time of the live connection, refreshed on a timer while the
// tunnel is up: "Data:" sent and received kilobytes and the time since the dial started,
// in the second status panel and the data label.
class TrafficDisplay final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrafficDisplay)
public:
    static constexpr int kTrafficIntervalMs = 4000;

    // `nowMs`: the wall clock in milliseconds since the epoch (ConnectStartTime's scale).
    TrafficDisplay(ConnectionView& view, platform::Dialer& dialer, const AppState& state,
                   Messages messages, std::function<qint64()> nowMs,
                   int intervalMs = kTrafficIntervalMs, QObject* parent = nullptr);

    QTimer* trafficTimer() const { return m_timer; }

public Q_SLOTS:
    // Shows the text when the dial is connected; does nothing otherwise.
    void trafficTick();

private:
    QString currentText() const;

    ConnectionView& m_view;
    platform::Dialer& m_dialer;
    const AppState& m_state;
    Messages m_messages;
    std::function<qint64()> m_nowMs;
    QTimer* m_timer = nullptr;
};

} // namespace lumvex
