/*
 * Starts a worker thread, builds the dialer on it and tears it down there again, with an anchor
 * object whose event queue carries the jobs across. Both steps block the caller, so work queued
 * after construction finds the dialer ready.
 */
#include "helper/dialerthread.h"

namespace lumvex::helper {

DialerThread::DialerThread(platform::LinuxDialerSettings settings, platform::RouteTable& routes)
    : m_settings(std::move(settings)), m_anchor(new QObject)
{
    m_thread.setObjectName(QStringLiteral("dialer"));
    m_anchor->moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(
        m_anchor,
        [this, &routes] { m_dialer = std::make_unique<platform::LinuxDialer>(m_settings, routes); },
        Qt::BlockingQueuedConnection);
}

DialerThread::~DialerThread()
{
    stop();
}

void DialerThread::stop()
{
    if (m_stopped)
        return;
    // Set before the teardown is queued: work that finishes from here on drops its result.
    m_stopped = true;
    // Called from the dialer's own thread, this blocking call would deadlock.
    QMetaObject::invokeMethod(
        m_anchor,
        [this] {
            m_dialer.reset(); // hangs up what still runs
            m_anchor->deleteLater();
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

} // namespace lumvex::helper
