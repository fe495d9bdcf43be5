#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>

namespace lumvex::test {

// A timer on the window thread that ticks every few milliseconds while a flow runs. Its
// longest gap between ticks (up to stop()) is the longest time the flow kept the window
// from handling events; elapsed() is how long the flow took.
//
//     WindowPulse pulse;
//     window.loginClicked();
//     QVERIFY(rig.waitForLogin());
//     pulse.stop();
//     QVERIFY(pulse.longestGapMs() < kReadTimeoutMs);
class WindowPulse
{
public:
    static constexpr int kIntervalMs = 5;

    WindowPulse()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kIntervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { mark(); });
        m_clock.start();
        m_timer.start();
    }

    void stop()
    {
        if (!m_timer.isActive())
            return;
        mark();
        m_timer.stop();
        m_elapsedMs = m_clock.elapsed();
    }

    qint64 longestGapMs() const { return m_longestGapMs; }
    qint64 elapsedMs() const { return m_elapsedMs; }
    int ticks() const { return m_ticks; }

private:
    void mark()
    {
        const qint64 now = m_clock.elapsed();
        m_longestGapMs = std::max(m_longestGapMs, now - m_lastMs);
        m_lastMs = now;
        ++m_ticks;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastMs = 0;
    qint64 m_longestGapMs = 0;
    qint64 m_elapsedMs = 0;
    int m_ticks = 0;
};

} // namespace lumvex::test
