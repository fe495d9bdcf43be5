#include "platform/service/serviceroutetable.h"

#include "networkserviceproxy.h"
#include "platform/ipv4.h"
#include "platform/service/serviceprotocol.h"

namespace lumvex::platform {

namespace {

const QString kIpv6Default = QStringLiteral("::");

} // namespace

ServiceRouteTable::ServiceRouteTable(ServiceConnection& service, RouteTable& reads)
    : m_service(service), m_reads(reads)
{
}

std::optional<QList<RouteRow>> ServiceRouteTable::readRows()
{
    return m_reads.readRows();
}

std::optional<QList<Ipv6Route>> ServiceRouteTable::readIpv6DefaultRoutes()
{
    return m_reads.readIpv6DefaultRoutes();
}

RouteStatus ServiceRouteTable::createRow(const RouteRow& row)
{
    return callWithRow(&NetworkServiceProxy::CreateRoute, row);
}

RouteStatus ServiceRouteTable::deleteRow(const RouteRow& row)
{
    return callWithRow(&NetworkServiceProxy::DeleteRoute, row);
}

RouteStatus ServiceRouteTable::restoreRow(const RouteRow& row)
{
    return callWithRow(&NetworkServiceProxy::RestoreRoute, row);
}

RouteStatus ServiceRouteTable::deleteIpv6Route(const Ipv6Route& route)
{
    return callWithIpv6(&NetworkServiceProxy::DeleteIpv6DefaultRoute, route);
}

RouteStatus ServiceRouteTable::restoreIpv6Route(const Ipv6Route& route)
{
    return callWithIpv6(&NetworkServiceProxy::RestoreIpv6DefaultRoute, route);
}

RouteStatus ServiceRouteTable::callWithRow(RowMethod method, const RouteRow& row)
{
    const auto prefixLength = PrefixLengthOfMask(row.mask);
    if (!prefixLength)
        return RouteStatus::Invalid;
    return statusOf(m_service.send([&] {
        return (m_service.proxy().*method)(FormatDottedIPv4(row.destination), uint(*prefixLength),
                                           FormatDottedIPv4(row.nextHop), uint(row.ifIndex),
                                           uint(row.policy), uint(row.type), uint(row.protocol),
                                           uint(row.metric1));
    }));
}

RouteStatus ServiceRouteTable::callWithIpv6(Ipv6Method method, const Ipv6Route& route)
{
    if (route.destination != kIpv6Default || route.prefixLength != 0)
        return RouteStatus::Invalid;
    return statusOf(m_service.send([&] {
        return (m_service.proxy().*method)(route.nextHop, uint(route.ifIndex), uint(route.metric));
    }));
}

RouteStatus ServiceRouteTable::statusOf(const QDBusPendingReply<QString>& reply) const
{
    if (!reply.isError())
        return netservice::RouteStatusFromName(reply.value()).value_or(RouteStatus::Failed);
    const QString error = reply.error().name();
    if (error == netservice::kErrorInvalidArgument)
        return RouteStatus::Invalid;
    if (error == netservice::kErrorNoSuchInterface)
        return RouteStatus::NoInterface;
    if (error == netservice::kErrorNotAuthorized)
        return RouteStatus::Denied;
    return RouteStatus::Failed;
}

} // namespace lumvex::platform
