/*
 * Runs a single-shot timer while nothing keeps the service busy, and signals when it runs out.
 */
#include "helper/idlewatch.h"

#include <utility>

namespace lumvex::helper {

IdleWatch::IdleWatch(const ClientTracker& clients, std::function<bool()> holds,
                     std::chrono::milliseconds idleExit, QObject* parent)
    : QObject(parent), m_clients(clients), m_holds(std::move(holds))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(idleExit);
    connect(&m_timer, &QTimer::timeout, this, &IdleWatch::idleExpired);
}

void IdleWatch::checkStarted()
{
    ++m_checking;
    m_timer.stop();
}

void IdleWatch::checkAnswered()
{
    // Only counts down: the time-out starts again with the next update().
    --m_checking;
}

void IdleWatch::releaseStarted()
{
    // Counted, not flagged, since several releases may overlap; a running timer stops only in
    // update().
    ++m_releasing;
}

void IdleWatch::releaseDone()
{
    --m_releasing;
}

void IdleWatch::update()
{
    if (m_clients.empty() && m_checking == 0 && m_releasing == 0 && !m_holds()) {
        if (!m_timer.isActive())
            m_timer.start();
    } else {
        m_timer.stop();
    }
}

} // namespace lumvex::helper
