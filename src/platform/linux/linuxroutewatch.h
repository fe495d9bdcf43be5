#pragma once

#include "platform/routewatch.h"

#include <memory>

class QSocketNotifier;

namespace lumvex::platform {

// Route and link notifications of the calling thread's network namespace over rtnetlink:
// a socket in the kernel's link, IPv4 route and IPv6 route groups, read from the event
// loop of the thread that started it. Every batch of messages read is one call of the
// listener; an overrun of the socket's queue is one call too.
class LinuxRouteWatch final : public RouteWatch
{
public:
    LinuxRouteWatch();
    ~LinuxRouteWatch() override;
    LinuxRouteWatch(const LinuxRouteWatch&) = delete;
    LinuxRouteWatch& operator=(const LinuxRouteWatch&) = delete;

    bool start(std::function<void()> changed) override;
    void stop() override;
    bool watching() const override { return m_fd >= 0; }

private:
    void readable();

    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void()> m_changed;
};

} // namespace lumvex::platform
