#pragma once

#include "platform/defaultroutewatch.h"

class QSocketNotifier;

namespace lumvex::platform::linux_impl {

// The default route's interface from rtnetlink: a socket on the IPv4 route and link
// groups says when something changed, and a dump of the main table reads the route.
// Needs no privilege. Without rtnetlink no news comes and the interface reads empty.
class NetlinkDefaultRouteWatch final : public DefaultRouteWatch
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NetlinkDefaultRouteWatch)
public:
    explicit NetlinkDefaultRouteWatch(QObject* parent = nullptr);
    ~NetlinkDefaultRouteWatch() override;

    QString defaultInterface() override;

private:
    void readNews();

    int m_socket = -1;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace lumvex::platform::linux_impl
