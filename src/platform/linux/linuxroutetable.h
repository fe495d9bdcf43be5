#pragma once

#include "platform/routetable.h"

namespace lumvex::platform {

// The routing table of the calling thread's network namespace over rtnetlink (see
// routetable.h for how rows map to Linux routes). Creating is exclusive: a route to the
// same prefix with the same policy and metric, whatever its next hop, is already there
// (Exists), so what a caller creates is always its own and undoing it touches no other.
// A deletion request that carries a record deletes exactly that route.
class LinuxRouteTable final : public RouteTable
{
public:
    std::optional<QList<RouteRow>> readRows() override;
    RouteStatus createRow(const RouteRow& row) override;
    RouteStatus createRowTellingRecord(const RouteRow& row, QByteArray* record) override;
    RouteStatus deleteRow(const RouteRow& row) override;
    RouteStatus restoreRow(const RouteRow& row) override;
    std::optional<QList<Ipv6Route>> readIpv6DefaultRoutes() override;
    RouteStatus deleteIpv6Route(const Ipv6Route& route) override;
    RouteStatus restoreIpv6Route(const Ipv6Route& route) override;

private:
    RouteStatus create(const RouteRow& row, QByteArray* record);
};

// The route protocol mappings of routetable.h.
quint32 ProtocolFromLinux(unsigned linuxProtocol);
unsigned ProtocolToLinux(quint32 protocol);
RouteStatus StatusFromErrno(int error);

} // namespace lumvex::platform
