/*
 * Holds interfaces, IPv4 routes, neighbours and IPv6 routes in lists and plays the system's part
 * in reading and changing them. Set-up calls add entries unchecked, while createRow() tests a
 * request against the interfaces and the present rows before it uses the same insertRow().
 * listAdapters() works out the gateways from the current rows at each call, so a route change
 * shows there at once. Being unreadable makes the optional-returning reads give nothing but does
 * not stop changes.
 */
#include "platform/sim/simnetwork.h"

#include "platform/ipv4.h"

#include <algorithm>

namespace lumvex::platform {

namespace {

// For literals known to be dotted addresses only: the parse result is used without a test.
quint32 ip(const char* text)
{
    return *ParseDottedIPv4(QString::fromLatin1(text));
}

// The record field is not compared, so a route still matches after restoreIpv6Route() has cleared
// its record.
bool sameIpv6(const Ipv6Route& a, const Ipv6Route& b)
{
    return a.destination == b.destination && a.prefixLength == b.prefixLength &&
           a.nextHop == b.nextHop && a.ifIndex == b.ifIndex && a.metric == b.metric;
}

} // namespace

SimNetwork::SimNetwork()
{
    addInterface({QStringLiteral("eth0"),
                  kDefaultIfIndex,
                  QByteArray::fromHex("525400123456"),
                  {{ip("192.168.1.100"), 24}}},
                 kDefaultMetric);
    RouteRow def;
    def.nextHop = ip("192.168.1.1");
    def.ifIndex = kDefaultIfIndex;
    def.type = kRouteTypeIndirect;
    def.protocol = kRouteProtoNetMgmt;
    def.metric1 = kDefaultMetric;
    insertRow(def);
    addNeighbour({kDefaultIfIndex, ip("192.168.1.1"), QByteArray::fromHex("525400abcdef"),
                  NeighbourType::Dynamic});
    insertIpv6Route(
        {QStringLiteral("::"), 0, QStringLiteral("fe80::1"), kDefaultIfIndex, 1024, {}});
}

SimNetwork SimNetwork::bare()
{
    return SimNetwork(Bare{});
}

void SimNetwork::addInterface(const Interface& iface, quint32 metric)
{
    m_interfaces.append(iface);
    std::sort(m_interfaces.begin(), m_interfaces.end(),
              [](const Interface& a, const Interface& b) { return a.index < b.index; });
    for (const auto& [address, prefix] : iface.ipv4) {
        RouteRow subnet;
        subnet.mask = MaskOfPrefixLength(prefix);
        subnet.destination = address & subnet.mask;
        subnet.nextHop = address;
        subnet.ifIndex = iface.index;
        subnet.type = kRouteTypeDirect;
        subnet.protocol = kRouteProtoLocal;
        subnet.metric1 = metric;
        insertRow(subnet);
    }
}

// Routes and neighbours refer to an interface by index, so they go with it. The logs of create and
// delete requests are kept.
void SimNetwork::removeInterface(quint32 index)
{
    m_interfaces.removeIf([index](const Interface& i) { return i.index == index; });
    m_rows.removeIf([index](const RouteRow& r) { return r.ifIndex == index; });
    m_ipv6.removeIf([index](const Ipv6Route& r) { return r.ifIndex == index; });
    m_neighbours.removeIf([index](const NeighbourEntry& n) { return n.ifIndex == index; });
}

void SimNetwork::insertRow(const RouteRow& row)
{
    m_rows.append(row);
    SortRouteRows(m_rows);
}

void SimNetwork::addNeighbour(const NeighbourEntry& entry)
{
    m_neighbours.append(entry);
}

void SimNetwork::insertIpv6Route(const Ipv6Route& route)
{
    m_ipv6.append(route);
}

QList<RouteRow> SimNetwork::rows() const
{
    return m_rows;
}

// The pointer leads into m_interfaces and is good only until that list changes; null when no
// interface has the index.
const SimNetwork::Interface* SimNetwork::findInterface(quint32 index) const
{
    for (const Interface& i : m_interfaces)
        if (i.index == index)
            return &i;
    return nullptr;
}

bool SimNetwork::isOwnAddress(const Interface& iface, quint32 address) const
{
    return std::any_of(iface.ipv4.begin(), iface.ipv4.end(),
                       [address](const auto& a) { return a.first == address; });
}

std::optional<QList<RouteRow>> SimNetwork::readRows()
{
    if (!m_readable)
        return std::nullopt;
    return m_rows;
}

RouteStatus SimNetwork::createRow(const RouteRow& request)
{
    // Logged before the checks, so refused requests are listed too.
    m_createRequests.append(request);
    const Interface* iface = findInterface(request.ifIndex);
    if (!iface)
        return RouteStatus::NoInterface;
    if (!PrefixLengthOfMask(request.mask) || (request.destination & ~request.mask) != 0)
        return RouteStatus::Invalid;
    RouteRow row = request;
    // The caller's record, age, type and further metrics do not count; they are set here and
    // below. Protocol and metric1 are kept as requested.
    row.record.clear();
    row.age = 0;
    row.metric2 = row.metric3 = row.metric4 = row.metric5 = kMetricUnused;
    if (row.nextHop == 0 || isOwnAddress(*iface, row.nextHop)) {
        row.type = kRouteTypeDirect;
    } else {
        const bool reachable = std::any_of(iface->ipv4.begin(), iface->ipv4.end(), [&](auto& a) {
            const quint32 mask = MaskOfPrefixLength(a.second);
            return (a.first & mask) == (row.nextHop & mask);
        });
        if (!reachable)
            return RouteStatus::Invalid;
        row.type = kRouteTypeIndirect;
    }
    // Type and protocol are not compared, so a request that differs from a row only there is still
    // Exists, while another metric makes a separate route.
    for (const RouteRow& r : m_rows) {
        if (r.destination == row.destination && r.mask == row.mask && r.policy == row.policy &&
            r.metric1 == row.metric1 && r.nextHop == row.nextHop && r.ifIndex == row.ifIndex)
            return RouteStatus::Exists;
    }
    insertRow(row);
    return RouteStatus::Ok;
}

RouteStatus SimNetwork::deleteRow(const RouteRow& request)
{
    m_deleteRequests.append(request);
    // One request may remove several rows; Ok means at least one went.
    const auto removed =
        m_rows.removeIf([&](const RouteRow& r) { return MatchesDeletion(r, request); });
    return removed > 0 ? RouteStatus::Ok : RouteStatus::NotFound;
}

RouteStatus SimNetwork::restoreRow(const RouteRow& row)
{
    // Restoring passes the same checks and is logged as a create request. It fails with
    // NoInterface if the adapter has gone, and with Exists if the row is still there.
    return createRow(row);
}

std::optional<QList<Ipv6Route>> SimNetwork::readIpv6DefaultRoutes()
{
    if (!m_readable)
        return std::nullopt;
    QList<Ipv6Route> out;
    for (const Ipv6Route& r : m_ipv6)
        if (r.prefixLength == 0)
            out.append(r);
    return out;
}

RouteStatus SimNetwork::deleteIpv6Route(const Ipv6Route& route)
{
    const auto removed = m_ipv6.removeIf([&](const Ipv6Route& r) { return sameIpv6(r, route); });
    return removed > 0 ? RouteStatus::Ok : RouteStatus::NotFound;
}

// Checks the interface and refuses a duplicate, but does not test whether the next hop can be
// reached.
RouteStatus SimNetwork::restoreIpv6Route(const Ipv6Route& route)
{
    if (!findInterface(route.ifIndex))
        return RouteStatus::NoInterface;
    for (const Ipv6Route& r : m_ipv6)
        if (sameIpv6(r, route))
            return RouteStatus::Exists;
    Ipv6Route copy = route;
    copy.record.clear();
    m_ipv6.append(copy);
    return RouteStatus::Ok;
}

std::optional<QList<AdapterInfo>> SimNetwork::listAdapters()
{
    if (!m_readable)
        return std::nullopt;
    QList<AdapterInfo> out;
    for (const Interface& iface : m_interfaces) {
        AdapterInfo info;
        info.name = iface.name;
        info.index = iface.index;
        info.hardwareAddress = iface.hardwareAddress;
        for (const auto& a : iface.ipv4)
            info.ipv4Addresses << FormatDottedIPv4(a.first);
        QStringList defaults;
        QStringList others;
        for (const RouteRow& r : m_rows) {
            // Direct routes are passed over; otherwise the interface's own address, the next hop
            // of its subnet route, would be listed as a gateway.
            if (r.ifIndex != iface.index || r.type != kRouteTypeIndirect || r.nextHop == 0)
                continue;
            (r.destination == 0 && r.mask == 0 ? defaults : others) << FormatDottedIPv4(r.nextHop);
        }
        // A gateway shared by several routes is listed once, at its first place.
        for (const QString& g : defaults + others)
            if (!info.gateways.contains(g))
                info.gateways << g;
        out.append(info);
    }
    return out;
}

std::optional<QList<NeighbourEntry>> SimNetwork::readNeighbours()
{
    if (!m_readable)
        return std::nullopt;
    return m_neighbours;
}

} // namespace lumvex::platform
