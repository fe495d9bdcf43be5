#pragma once

#include "helper/clienttracker.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

namespace lumvex::helper {

// Tells when the service has been idle for its time-out: no client on the bus, no call
// waiting for its caller's check, no gone client's dial being hung up, and nothing else
// held (`holds`: a dial or applied changes). The owner calls update() whenever one of
// these may have changed.
class IdleWatch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IdleWatch)

public:
    IdleWatch(const ClientTracker& clients, std::function<bool()> holds,
              std::chrono::milliseconds idleExit, QObject* parent = nullptr);

    // A call waits for its caller's check: the service stays meanwhile.
    void checkStarted();
    void checkAnswered();
    // A gone client's dials are being hung up.
    void releaseStarted();
    void releaseDone();
    // Starts the time-out when idle (an idle time-out already running goes on), stops it
    // otherwise.
    void update();

Q_SIGNALS:
    void idleExpired();

private:
    const ClientTracker& m_clients;
    std::function<bool()> m_holds;
    QTimer m_timer;
    int m_checking = 0;  // calls waiting for their caller's check
    int m_releasing = 0; // gone clients whose dials are being hung up
};

} // namespace lumvex::helper
