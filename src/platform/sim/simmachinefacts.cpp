/*
 * Resolves names from a table and derives the gateway's hardware address from the routes and
 * adapters at each call. Both objects are kept by reference and must outlive this one.
 */
#include "platform/sim/simmachinefacts.h"

#include "platform/ipv4.h"

namespace lumvex::platform {

SimMachineFacts::SimMachineFacts(RouteTable& routes, Adapters& adapters)
    : m_routes(routes), m_adapters(adapters)
{
    m_hosts.insert(QString(), QStringLiteral("192.168.1.100"));
    m_hosts.insert(QStringLiteral("localhost"), QStringLiteral("127.0.0.1"));
}

std::optional<QString> SimMachineFacts::ResolveIPv4(const QString& name)
{
    // Tested before the table, so addHost() cannot redirect a dotted address.
    if (ParseDottedIPv4(name))
        return name;
    const auto it = m_hosts.constFind(name);
    if (it == m_hosts.constEnd())
        return std::nullopt;
    return *it;
}

QString SimMachineFacts::GatewayMac()
{
    const auto rows = m_routes.readRows();
    const auto adapters = m_adapters.listAdapters();
    if (!rows || !adapters)
        return {};
    return GatewayMacFrom(*rows, *adapters);
}

} // namespace lumvex::platform
