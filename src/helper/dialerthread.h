#pragma once

#include "platform/linux/linuxdialer.h"
#include "platform/linux/linuxdialersettings.h"
#include "platform/routetable.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

namespace lumvex::helper {

// The service's one dialer, on a thread of its own: a hang-up waits for pppd to end and an
// L2TP preparation for modprobe, and meanwhile the service keeps answering. The dialer is
// made, used and destroyed on that thread only; its tunnel routes go through `routes`,
// which must be safe to call from there (LockedRouteTable).
class DialerThread final
{
public:
    DialerThread(platform::LinuxDialerSettings settings, platform::RouteTable& routes);
    ~DialerThread();
    DialerThread(const DialerThread&) = delete;
    DialerThread& operator=(const DialerThread&) = delete;

    const platform::LinuxDialerSettings& settings() const { return m_settings; }

    // Runs `work` with the dialer on its thread, in the order of the calls; `done` then gets
    // the result on the thread of `context`, which must outlive stop(). Nothing runs once
    // stop() was called.
    template <typename Result>
    void run(std::function<Result(platform::Dialer&)> work, QObject* context,
             std::function<void(const Result&)> done);

    // Hangs up every dial (each waits as the settings say) and ends the thread. Work asked
    // for before runs first; its results are no longer delivered.
    void stop();

private:
    const platform::LinuxDialerSettings m_settings;
    QThread m_thread;
    QObject* m_anchor; // lives on m_thread: what work is queued to
    std::unique_ptr<platform::LinuxDialer> m_dialer;
    std::atomic<bool> m_stopped{false};
};

template <typename Result>
void DialerThread::run(std::function<Result(platform::Dialer&)> work, QObject* context,
                       std::function<void(const Result&)> done)
{
    if (m_stopped)
        return;
    QMetaObject::invokeMethod(
        m_anchor,
        [this, work = std::move(work), context, done = std::move(done)] {
            const Result result = work(*m_dialer);
            if (!m_stopped)
                QMetaObject::invokeMethod(
                    context, [done, result] { done(result); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

} // namespace lumvex::helper
