#include "platform/linux/linuxroutetable.h"

#include "platform/ipv4.h"
#include "platform/linux/netlink.h"

#include <arpa/inet.h>
#include <cerrno>
#include <limits>
#include <linux/rtnetlink.h>
#include <netlink/addr.h>
#include <netlink/route/addr.h>
#include <netlink/route/link.h>
#include <netlink/route/nexthop.h>
#include <netlink/route/route.h>

namespace lumvex::platform {

namespace {

struct ProtocolPair
{
    unsigned kernel;
    quint32 row;
};

// Read direction; the first entry for a row value is also the create direction.
constexpr ProtocolPair kProtocols[] = {
    {RTPROT_STATIC, 3}, {RTPROT_BOOT, 3},  {RTPROT_KERNEL, 2}, {RTPROT_REDIRECT, 4},
    {RTPROT_RIP, 8},    {RTPROT_ISIS, 9},  {RTPROT_OSPF, 13},  {RTPROT_BGP, 14},
    {RTPROT_EIGRP, 16}, {RTPROT_DHCP, 19},
};

// Gives the address in host byte order, the form rows use. A null address, another family or the
// zero-length address of a default route gives 0, which callers take as "none".
quint32 addressValue(nl_addr* addr)
{
    if (!addr || nl_addr_get_family(addr) != AF_INET || nl_addr_get_len(addr) != 4)
        return 0;
    quint32 wire;
    memcpy(&wire, nl_addr_get_binary_addr(addr), 4);
    return ntohl(wire);
}

// Only unicast routes depend on the gateway. The four kinds that refuse or skip traffic become
// invalid rows, and the rest, such as local or broadcast, become "other".
quint32 typeFromLinux(unsigned type, bool hasGateway)
{
    switch (type) {
    case RTN_UNICAST:
        return hasGateway ? kRouteTypeIndirect : kRouteTypeDirect;
    case RTN_UNREACHABLE:
    case RTN_BLACKHOLE:
    case RTN_PROHIBIT:
    case RTN_THROW:
        return kRouteTypeInvalid;
    default:
        return kRouteTypeOther;
    }
}

struct KernelRoute
{
    QByteArray payload;
    QList<RouteRow> rows;
};

// The rows of one dumped IPv4 route of the main table; none for other tables.
QList<RouteRow> rowsOf(const QByteArray& payload)
{
    QList<RouteRow> rows;
    // The dump keeps payloads without their netlink header, but rtnl_route_parse wants a whole
    // message. A zeroed header is put in front, and its length must cover header and payload
    // together.
    QByteArray message(int(NLMSG_HDRLEN), '\0');
    message += payload;
    auto* header = reinterpret_cast<nlmsghdr*>(message.data());
    header->nlmsg_len = quint32(message.size());
    header->nlmsg_type = RTM_NEWROUTE;
    rtnl_route* route = nullptr;
    if (rtnl_route_parse(header, &route) < 0 || !route)
        return rows;
    if (rtnl_route_get_family(route) == AF_INET && rtnl_route_get_table(route) == RT_TABLE_MAIN) {
        RouteRow base;
        nl_addr* dst = rtnl_route_get_dst(route);
        base.destination = addressValue(dst);
        // A default route may come without a destination; prefix length 0 then gives the mask of a
        // default row.
        base.mask = MaskOfPrefixLength(dst ? int(nl_addr_get_prefixlen(dst)) : 0);
        base.policy = rtnl_route_get_tos(route);
        base.protocol = ProtocolFromLinux(rtnl_route_get_protocol(route));
        base.metric1 = rtnl_route_get_priority(route);
        // Every row of a multipath route gets the same full payload, so restoring any one of them
        // brings back all the hops.
        base.record = payload;
        const quint32 source = addressValue(rtnl_route_get_pref_src(route));
        const int hops = rtnl_route_get_nnexthops(route);
        // A route with three next hops gives three rows. One without any, such as a blackhole
        // route, still gives one row, with interface 0, so it is not lost from the list.
        for (int i = 0; i < std::max(hops, 1); ++i) {
            RouteRow row = base;
            rtnl_nexthop* hop = i < hops ? rtnl_route_nexthop_n(route, i) : nullptr;
            const quint32 gateway = hop ? addressValue(rtnl_route_nh_get_gateway(hop)) : 0;
            row.ifIndex = hop ? quint32(rtnl_route_nh_get_ifindex(hop)) : 0;
            // An on-link route shows its preferred source address as next hop, or 0 when it has
            // none. createRow reads the same convention backwards through isOwnAddress.
            row.nextHop = gateway ? gateway : source;
            row.type = typeFromLinux(rtnl_route_get_type(route), gateway != 0);
            rows.append(row);
        }
    }
    rtnl_route_put(route);
    return rows;
}

std::optional<QList<KernelRoute>> dumpIpv4(NetlinkSocket& sock)
{
    const auto payloads = sock.dumpRoutes(AF_INET);
    if (!payloads)
        return std::nullopt;
    QList<KernelRoute> routes;
    for (const QByteArray& payload : *payloads) {
        QList<RouteRow> rows = rowsOf(payload);
        // Routes of other tables and payloads that failed to parse have no rows and are dropped
        // here, so deleteRow cannot touch them.
        if (!rows.isEmpty())
            routes.append({payload, rows});
    }
    return routes;
}

// Whether `address` is one of the interface's own IPv4 addresses.
bool isOwnAddress(NetlinkSocket& sock, quint32 ifIndex, quint32 address)
{
    // The cache holds the addresses of all interfaces, hence the index test below. A failed dump
    // counts as "not own", which makes createRow treat the address as a gateway.
    nl_cache* cache = nullptr;
    if (rtnl_addr_alloc_cache(sock.get(), &cache) < 0)
        return false;
    bool found = false;
    for (nl_object* o = nl_cache_get_first(cache); o && !found; o = nl_cache_get_next(o)) {
        auto* a = reinterpret_cast<rtnl_addr*>(o);
        found = rtnl_addr_get_family(a) == AF_INET &&
                quint32(rtnl_addr_get_ifindex(a)) == ifIndex &&
                addressValue(rtnl_addr_get_local(a)) == address;
    }
    nl_cache_free(cache);
    return found;
}

// Takes host byte order and returns a new reference, which the caller must put.
nl_addr* ipv4Addr(quint32 value, int prefixLength)
{
    const quint32 wire = htonl(value);
    nl_addr* addr = nl_addr_build(AF_INET, &wire, 4);
    if (addr)
        nl_addr_set_prefixlen(addr, prefixLength);
    return addr;
}

QString ipv6Text(nl_addr* addr)
{
    if (!addr || nl_addr_get_family(addr) != AF_INET6 || nl_addr_get_len(addr) != 16)
        return {};
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, nl_addr_get_binary_addr(addr), text, sizeof text);
    return QString::fromLatin1(text);
}

} // namespace

quint32 ProtocolFromLinux(unsigned linuxProtocol)
{
    for (const ProtocolPair& p : kProtocols)
        if (p.kernel == linuxProtocol)
            return p.row;
    return kRouteProtoOther;
}

unsigned ProtocolToLinux(quint32 protocol)
{
    // Row value 3 gives RTPROT_STATIC, so a boot route created again from its row alone comes back
    // as static. A value not in the table gives RTPROT_UNSPEC.
    for (const ProtocolPair& p : kProtocols)
        if (p.row == protocol)
            return p.kernel;
    return RTPROT_UNSPEC;
}

RouteStatus StatusFromErrno(int error)
{
    // Expects the positive errno values that NetlinkSocket returns. Its own EIO, ENOMEM and
    // ENOTCONN fall to Failed.
    switch (error) {
    case 0:
        return RouteStatus::Ok;
    case EEXIST:
        return RouteStatus::Exists;
    case ESRCH:
    case ENOENT:
        return RouteStatus::NotFound;
    case EPERM:
    case EACCES:
        return RouteStatus::Denied;
    case ENODEV:
        return RouteStatus::NoInterface;
    case EINVAL:
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ERANGE:
        return RouteStatus::Invalid;
    default:
        return RouteStatus::Failed;
    }
}

std::optional<QList<RouteRow>> LinuxRouteTable::readRows()
{
    NetlinkSocket sock;
    const auto routes = dumpIpv4(sock);
    if (!routes)
        return std::nullopt;
    QList<RouteRow> rows;
    for (const KernelRoute& route : *routes)
        rows += route.rows;
    SortRouteRows(rows);
    return rows;
}

RouteStatus LinuxRouteTable::createRow(const RouteRow& row)
{
    return create(row, nullptr);
}

RouteStatus LinuxRouteTable::createRowTellingRecord(const RouteRow& row, QByteArray* record)
{
    record->clear();
    return create(row, record);
}

RouteStatus LinuxRouteTable::create(const RouteRow& row, QByteArray* record)
{
    const auto prefix = PrefixLengthOfMask(row.mask);
    if (!prefix || (row.destination & ~row.mask) != 0 || row.policy > 0xFF)
        return RouteStatus::Invalid;
    // libnl asserts on a lookup of index 0 (with no name), which would end the process.
    if (row.ifIndex == 0 || row.ifIndex > quint32(std::numeric_limits<int>::max()))
        return RouteStatus::NoInterface;
    NetlinkSocket sock;
    if (!sock.ok())
        return RouteStatus::Failed;
    rtnl_link* link = nullptr;
    if (rtnl_link_get_kernel(sock.get(), int(row.ifIndex), nullptr, &link) < 0 || !link)
        return RouteStatus::NoInterface;
    rtnl_link_put(link);

    rtnl_route* route = rtnl_route_alloc();
    rtnl_route_set_family(route, AF_INET);
    rtnl_route_set_table(route, RT_TABLE_MAIN);
    rtnl_route_set_type(route, RTN_UNICAST);
    rtnl_route_set_tos(route, quint8(row.policy));
    rtnl_route_set_protocol(route, quint8(ProtocolToLinux(row.protocol)));
    rtnl_route_set_priority(route, row.metric1);
    nl_addr* dst = ipv4Addr(row.destination, *prefix);
    rtnl_route_set_dst(route, dst);
    nl_addr_put(dst);

    rtnl_nexthop* hop = rtnl_route_nh_alloc();
    rtnl_route_nh_set_ifindex(hop, int(row.ifIndex));
    // A next hop that is none, or the interface's own address, makes an on-link route.
    const bool onLink = row.nextHop == 0 || isOwnAddress(sock, row.ifIndex, row.nextHop);
    if (onLink) {
        rtnl_route_set_scope(route, RT_SCOPE_LINK);
        if (row.nextHop != 0) {
            nl_addr* source = ipv4Addr(row.nextHop, 32);
            rtnl_route_set_pref_src(route, source);
            nl_addr_put(source);
        }
    } else {
        rtnl_route_set_scope(route, RT_SCOPE_UNIVERSE);
        nl_addr* gateway = ipv4Addr(row.nextHop, 32);
        rtnl_route_nh_set_gateway(hop, gateway);
        nl_addr_put(gateway);
    }
    rtnl_route_add_nexthop(route, hop);

    // Exclusive: a route to the same prefix with the same policy and metric is already
    // there (Exists); the caller then has nothing of its own to undo.
    nl_msg* msg = nullptr;
    // With echo the kernel sends the route it made back, as a dump would give it.
    const int built =
        rtnl_route_build_add_request(route, NLM_F_EXCL | (record ? NLM_F_ECHO : 0), &msg);
    rtnl_route_put(route);
    if (built < 0 || !msg)
        return RouteStatus::Failed;
    QList<QByteArray> echoed;
    const RouteStatus status = StatusFromErrno(sock.send(msg, record ? &echoed : nullptr));
    if (status == RouteStatus::Ok && record) {
        // Matched as a deletion by the fields asked for, the kernel's type and protocol
        // aside (as settled in the journal).
        RouteRow fields = row;
        fields.type = 0;
        fields.protocol = 0;
        fields.record.clear();
        for (const QByteArray& payload : std::as_const(echoed)) {
            const QList<RouteRow> rows = rowsOf(payload);
            if (std::any_of(rows.begin(), rows.end(),
                            [&](const RouteRow& r) { return MatchesDeletion(r, fields); })) {
                *record = payload;
                break;
            }
        }
    }
    return status;
}

RouteStatus LinuxRouteTable::deleteRow(const RouteRow& request)
{
    NetlinkSocket sock;
    if (!request.record.isEmpty()) {
        // Exactly the route the record was read from: the kernel matches every key it
        // holds (table, protocol, scope, type, metric, prefix, next hop, interface).
        const auto rows = rowsOf(request.record);
        if (rows.isEmpty() || std::none_of(rows.begin(), rows.end(), [&](const RouteRow& r) {
                return MatchesDeletion(r, request);
            }))
            return RouteStatus::Invalid;
        return StatusFromErrno(sock.request(RTM_DELROUTE, 0, request.record));
    }
    const auto routes = dumpIpv4(sock);
    if (!routes)
        return RouteStatus::Failed;
    RouteStatus result = RouteStatus::NotFound;
    for (const KernelRoute& route : *routes) {
        const bool matches =
            std::any_of(route.rows.begin(), route.rows.end(),
                        [&](const RouteRow& r) { return MatchesDeletion(r, request); });
        if (!matches)
            continue;
        const RouteStatus st = StatusFromErrno(sock.request(RTM_DELROUTE, 0, route.payload));
        if (result == RouteStatus::NotFound || result == RouteStatus::Ok)
            result = st;
    }
    return result;
}

RouteStatus LinuxRouteTable::restoreRow(const RouteRow& row)
{
    // A row that did not come from a dump has no record and can only be built from its fields.
    if (row.record.isEmpty())
        return createRow(row);
    NetlinkSocket sock;
    return StatusFromErrno(
        sock.request(RTM_NEWROUTE, NLM_F_CREATE | NLM_F_APPEND, RouteForReplay(row.record)));
}

std::optional<QList<Ipv6Route>> LinuxRouteTable::readIpv6DefaultRoutes()
{
    NetlinkSocket sock;
    const auto payloads = sock.dumpRoutes(AF_INET6);
    if (!payloads)
        return std::nullopt;
    QList<Ipv6Route> out;
    for (const QByteArray& payload : *payloads) {
        QByteArray message(int(NLMSG_HDRLEN), '\0');
        message += payload;
        auto* header = reinterpret_cast<nlmsghdr*>(message.data());
        header->nlmsg_len = quint32(message.size());
        header->nlmsg_type = RTM_NEWROUTE;
        rtnl_route* route = nullptr;
        if (rtnl_route_parse(header, &route) < 0 || !route)
            continue;
        nl_addr* dst = rtnl_route_get_dst(route);
        const bool isDefault = rtnl_route_get_family(route) == AF_INET6 &&
                               rtnl_route_get_table(route) == RT_TABLE_MAIN &&
                               rtnl_route_get_type(route) == RTN_UNICAST &&
                               (!dst || nl_addr_get_prefixlen(dst) == 0);
        if (isDefault) {
            Ipv6Route r;
            r.destination = QStringLiteral("::");
            r.prefixLength = 0;
            r.metric = rtnl_route_get_priority(route);
            r.record = payload;
            r.fromRouterAdvertisement = rtnl_route_get_protocol(route) == RTPROT_RA;
            if (rtnl_route_get_nnexthops(route) > 0) {
                rtnl_nexthop* hop = rtnl_route_nexthop_n(route, 0);
                r.nextHop = ipv6Text(rtnl_route_nh_get_gateway(hop));
                r.ifIndex = quint32(rtnl_route_nh_get_ifindex(hop));
            }
            out.append(r);
        }
        rtnl_route_put(route);
    }
    return out;
}

RouteStatus LinuxRouteTable::deleteIpv6Route(const Ipv6Route& route)
{
    // Unlike restoreRow there is no way to build the route from its fields, so a record from
    // readIpv6DefaultRoutes is required.
    if (route.record.isEmpty())
        return RouteStatus::Invalid;
    NetlinkSocket sock;
    return StatusFromErrno(sock.request(RTM_DELROUTE, 0, route.record));
}

RouteStatus LinuxRouteTable::restoreIpv6Route(const Ipv6Route& route)
{
    if (route.record.isEmpty())
        return RouteStatus::Invalid;
    NetlinkSocket sock;
    // Cleaned by RouteForReplay first, because the dump contains state that describes the old
    // route and not a new one.
    return StatusFromErrno(sock.request(RTM_NEWROUTE, NLM_F_CREATE, RouteForReplay(route.record)));
}

} // namespace lumvex::platform
