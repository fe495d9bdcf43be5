#pragma once

#include "platform/routetable.h"

namespace lumvex::platform {

// The routing table of the calling thread's network namespace over rtnetlink (see
// routetable.h for how rows map to Linux routes). Creating adds the route next to any
// with the same destination and metric, as the classic table allows; only an exact
// duplicate is refused (Exists).
class LinuxRouteTable final : public RouteTable
{
public:
    std::optional<QList<RouteRow>> readRows() override;
    RouteStatus createRow(const RouteRow& row) override;
    RouteStatus deleteRow(const RouteRow& row) override;
    RouteStatus restoreRow(const RouteRow& row) override;
    std::optional<QList<Ipv6Route>> readIpv6DefaultRoutes() override;
    RouteStatus deleteIpv6Route(const Ipv6Route& route) override;
    RouteStatus restoreIpv6Route(const Ipv6Route& route) override;
};

// The route protocol mappings of routetable.h.
quint32 ProtocolFromLinux(unsigned linuxProtocol);
unsigned ProtocolToLinux(quint32 protocol);
RouteStatus StatusFromErrno(int error);

} // namespace lumvex::platform
