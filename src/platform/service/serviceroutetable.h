#pragma once

#include "platform/routetable.h"
#include "platform/service/serviceconnection.h"

namespace lumvex::platform {

// The routing table as the window sees it: read here (reading needs no privilege), changed
// by the network service. Records of rows (RouteRow::record) never travel: the service
// puts back routes from its own journal. IPv6 routes can only be default routes.
//
// A refused call reports Denied, arguments the service rejects Invalid (an interface it
// does not know NoInterface), and a service that cannot be reached Failed.
class ServiceRouteTable final : public RouteTable
{
public:
    ServiceRouteTable(ServiceConnection& service, RouteTable& reads);

    std::optional<QList<RouteRow>> readRows() override;
    RouteStatus createRow(const RouteRow& row) override;
    RouteStatus deleteRow(const RouteRow& row) override;
    RouteStatus restoreRow(const RouteRow& row) override;
    std::optional<QList<Ipv6Route>> readIpv6DefaultRoutes() override;
    RouteStatus deleteIpv6Route(const Ipv6Route& route) override;
    RouteStatus restoreIpv6Route(const Ipv6Route& route) override;

private:
    using RowMethod = QDBusPendingReply<QString> (NetworkServiceProxy::*)(const QString&, uint,
                                                                          const QString&, uint,
                                                                          uint, uint, uint, uint);
    using Ipv6Method = QDBusPendingReply<QString> (NetworkServiceProxy::*)(const QString&, uint,
                                                                           uint);

    RouteStatus callWithRow(RowMethod method, const RouteRow& row);
    RouteStatus callWithIpv6(Ipv6Method method, const Ipv6Route& route);
    RouteStatus statusOf(const QDBusPendingReply<QString>& reply) const;

    ServiceConnection& m_service;
    RouteTable& m_reads;
};

} // namespace lumvex::platform
