#include "platform/linux/linuxroutewatch.h"

#include <QSocketNotifier>
#include <cerrno>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumvex::platform {

namespace {

// Large enough that a burst of changes (a link going with its routes) rarely overruns.
constexpr int kReceiveBufferBytes = 1 << 20;
constexpr size_t kReadChunkBytes = 64 * 1024;

} // namespace

LinuxRouteWatch::LinuxRouteWatch() = default;

LinuxRouteWatch::~LinuxRouteWatch()
{
    stop();
}

bool LinuxRouteWatch::start(std::function<void()> changed)
{
    stop();
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return false;
    const int size = kReceiveBufferBytes;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_changed = std::move(changed);
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                     [this] { readable(); });
    return true;
}

void LinuxRouteWatch::stop()
{
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_changed = nullptr;
}

void LinuxRouteWatch::readable()
{
    // What the messages say does not matter (the listener reads the tables): drain them.
    char buffer[kReadChunkBytes];
    bool any = false;
    for (;;) {
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == ENOBUFS) {
            any = true; // messages were lost: something changed
            continue;
        }
        break;
    }
    if (any && m_changed) {
        const auto changed = m_changed; // the listener may stop the watch
        changed();
    }
}

} // namespace lumvex::platform
