/*
 * Sends route changes to the network service over D-Bus and passes reads straight on to another
 * RouteTable. Each change method picks a D-Bus method name and hands its route to callWithRow or
 * callWithIpv6, which refuse what the message cannot express, flatten the fields into arguments
 * and let statusOf turn the reply into a RouteStatus. Both collaborators are held by reference and
 * must outlive the object.
 */
#include "platform/service/serviceroutetable.h"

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
    return callWithRow(netservice::kCreateRoute, row);
}

RouteStatus ServiceRouteTable::deleteRow(const RouteRow& row)
{
    return callWithRow(netservice::kDeleteRoute, row);
}

RouteStatus ServiceRouteTable::restoreRow(const RouteRow& row)
{
    return callWithRow(netservice::kRestoreRoute, row);
}

RouteStatus ServiceRouteTable::deleteIpv6Route(const Ipv6Route& route)
{
    return callWithIpv6(netservice::kDeleteIpv6DefaultRoute, route);
}

RouteStatus ServiceRouteTable::restoreIpv6Route(const Ipv6Route& route)
{
    return callWithIpv6(netservice::kRestoreIpv6DefaultRoute, route);
}

RouteStatus ServiceRouteTable::callWithRow(const QString& method, const RouteRow& row)
{
    // The message carries a prefix length instead of the mask, so a mask that yields no length is
    // answered Invalid without calling the service.
    const auto prefixLength = PrefixLengthOfMask(row.mask);
    if (!prefixLength)
        return RouteStatus::Invalid;
    // The arguments are positional, so their order is part of the agreement with the service. The
    // uint casts matter too: Qt derives each argument's D-Bus type from the C++ type stored in the
    // QVariant.
    return statusOf(
        m_service.call(method, {FormatDottedIPv4(row.destination), uint(*prefixLength),
                                FormatDottedIPv4(row.nextHop), uint(row.ifIndex), uint(row.policy),
                                uint(row.type), uint(row.protocol), uint(row.metric1)}));
}

RouteStatus ServiceRouteTable::callWithIpv6(const QString& method, const Ipv6Route& route)
{
    // The message has no field for destination or prefix length, so any route other than ::/0
    // would reach the service looking like a default route. The destination is compared as text:
    // another spelling such as "0::0" is refused as well.
    if (route.destination != kIpv6Default || route.prefixLength != 0)
        return RouteStatus::Invalid;
    return statusOf(
        m_service.call(method, {route.nextHop, uint(route.ifIndex), uint(route.metric)}));
}

RouteStatus ServiceRouteTable::statusOf(const QDBusMessage& reply) const
{
    if (reply.type() == QDBusMessage::ReplyMessage) {
        const QList<QVariant> args = reply.arguments();
        // A reply without arguments, or with a status name that is not recognised, counts as
        // Failed, because it does not confirm that the change was made.
        if (!args.isEmpty())
            return netservice::RouteStatusFromName(args.first().toString())
                .value_or(RouteStatus::Failed);
        return RouteStatus::Failed;
    }
    const QString error = reply.errorName();
    if (error == netservice::kErrorInvalidArgument)
        return RouteStatus::Invalid;
    if (error == netservice::kErrorNoSuchInterface)
        return RouteStatus::NoInterface;
    if (error == netservice::kErrorNotAuthorized)
        return RouteStatus::Denied;
    return RouteStatus::Failed;
}

} // namespace lumvex::platform
