#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace lumvex::platform {

// The machine's IPv4 routing table as rows of the classic IP-forwarding layout, plus the
// IPv6 default routes (which the network lock also has to take away).
//
// Row fields and how the Linux implementation maps them (IPv4 main table, rtnetlink):
//
// | field       | read from the kernel route                  | written on create           |
// |-------------|---------------------------------------------|-----------------------------|
// | destination | RTA_DST (0.0.0.0 for a default route)       | RTA_DST                     |
// | mask        | rtm_dst_len as a mask                       | rtm_dst_len; a mask with    |
// |             |                                             | holes is refused (Invalid)  |
// | policy      | rtm_tos                                     | rtm_tos                     |
// | nextHop     | the next hop's gateway; for an on-link      | a gateway; 0.0.0.0 or one   |
// |             | route without one, the route's preferred    | of the interface's own      |
// |             | source address (the interface's own         | addresses makes an on-link  |
// |             | address), else 0.0.0.0                      | route (scope link)          |
// | ifIndex     | the next hop's interface index              | the next hop's interface    |
// | type        | 4 indirect (has a gateway), 3 direct        | not stored: Linux derives   |
// |             | (on-link unicast), 2 invalid (unreachable,  | the kind of route from the  |
// |             | blackhole, prohibit, throw), 1 other        | next hop                    |
// | protocol    | rtm_protocol: kernel 2 local, boot and      | 3 -> static, 2 -> kernel,   |
// |             | static 3 network management, redirect 4,    | 4 -> redirect, 8, 9, 13, 14,|
// |             | rip 8, isis 9, ospf 13, bgp 14, eigrp 16,   | 16, 19 -> their Linux       |
// |             | dhcp 19, anything else 1 other              | protocols, others -> unspec |
// | metric1     | RTA_PRIORITY                                | RTA_PRIORITY                |
// | metric2..5  | kMetricUnused                               | ignored                     |
// | age         | 0 (Linux keeps no age for routes)           | ignored                     |
// | nextHopAs   | 0                                           | ignored                     |
//
// Rows with this program's type 3 "direct" and protocol 3 "network management" therefore
// appear as static routes through a gateway. A multipath route reads as one row per next
// hop; deleting any of those rows deletes the whole route.
//
// Deletion matches the given row against the current table: destination, mask, next hop,
// interface index, policy and metric1 must be equal; type and protocol must be equal
// unless they are 0, which matches any (rows whose type is above 4 or protocol above 18
// are passed with 0 there). Every matching route goes, except when the request carries a
// record (as read): then only the route of that record goes, matched by every key the
// platform keeps (table, protocol, scope, type, metric, prefix, next hop, interface).
// Creating is exclusive: a route to the same destination, mask, policy and metric that is
// already there gives Exists.
//
// Rows are read sorted by destination, then protocol, policy, next hop, mask, interface
// index and metric1, all ascending. `record` is filled on reading with what the platform
// needs to put that exact route back (restoreRow); it is opaque to callers and may be
// empty, in which case restoreRow creates the row from its fields.
inline constexpr quint32 kMetricUnused = 0xFFFFFFFFu;

struct RouteRow
{
    quint32 destination = 0;
    quint32 mask = 0;
    quint32 policy = 0;
    quint32 nextHop = 0;
    quint32 ifIndex = 0;
    quint32 type = 0;
    quint32 protocol = 0;
    quint32 age = 0;
    quint32 nextHopAs = 0;
    quint32 metric1 = 0;
    quint32 metric2 = kMetricUnused;
    quint32 metric3 = kMetricUnused;
    quint32 metric4 = kMetricUnused;
    quint32 metric5 = kMetricUnused;
    QByteArray record;
};

// Route types and protocols this program uses by name.
inline constexpr quint32 kRouteTypeOther = 1;
inline constexpr quint32 kRouteTypeInvalid = 2;
inline constexpr quint32 kRouteTypeDirect = 3;
inline constexpr quint32 kRouteTypeIndirect = 4;
inline constexpr quint32 kRouteProtoOther = 1;
inline constexpr quint32 kRouteProtoLocal = 2;
inline constexpr quint32 kRouteProtoNetMgmt = 3;

// An IPv6 route as far as callers need to see it. `record` puts it back exactly.
struct Ipv6Route
{
    QString destination; // "::" for a default route
    int prefixLength = 0;
    QString nextHop; // empty when the route has no gateway
    quint32 ifIndex = 0;
    quint32 metric = 0;
    QByteArray record;
    // The kernel learned it from a router advertisement: the next one brings it back, with
    // its lifetime, so nobody else need put it back.
    bool fromRouterAdvertisement = false;
};

enum class RouteStatus {
    Ok,
    Exists,      // create: the same route is already there
    NotFound,    // delete: no route matches
    Denied,      // no right to change the table
    NoInterface, // the interface index names no interface
    Invalid,     // the row cannot be expressed (mask with holes, address not in its prefix)
    Failed,      // anything else, including an unreadable table
};

class RouteTable
{
public:
    virtual ~RouteTable() = default;

    // The IPv4 main table, sorted as described above; std::nullopt when it cannot be read.
    virtual std::optional<QList<RouteRow>> readRows() = 0;
    virtual RouteStatus createRow(const RouteRow& row) = 0;
    // As createRow; once the route is made, `record` is the table's record of exactly that
    // route (what readRows() would give it) when the table can tell it without reading
    // the whole table, and empty otherwise.
    virtual RouteStatus createRowTellingRecord(const RouteRow& row, QByteArray* record)
    {
        record->clear();
        return createRow(row);
    }
    virtual RouteStatus deleteRow(const RouteRow& row) = 0;
    // Puts back a row read earlier and deleted since: from its record when it has one,
    // otherwise as createRow.
    virtual RouteStatus restoreRow(const RouteRow& row) = 0;

    // The IPv6 default routes of the main table, in table order.
    virtual std::optional<QList<Ipv6Route>> readIpv6DefaultRoutes() = 0;
    virtual RouteStatus deleteIpv6Route(const Ipv6Route& route) = 0;
    virtual RouteStatus restoreIpv6Route(const Ipv6Route& route) = 0;
};

// True when the two rows describe the same route: every field but age and record.
bool SameRoute(const RouteRow& a, const RouteRow& b);

// The deletion rule above: does table row `row` match the deletion request `request`?
bool MatchesDeletion(const RouteRow& row, const RouteRow& request);

// Sorts rows into the order readRows() reports.
void SortRouteRows(QList<RouteRow>& rows);

// Whether `address` lies in the network of `row` (destination/mask).
bool RouteCovers(const RouteRow& row, quint32 address);

// "dest/mask via hop if N type T proto P metric M", for messages and test output.
QString DescribeRoute(const RouteRow& row);
// "dest/prefix via hop if N metric M" ("-" for no next hop), likewise.
QString DescribeRoute(const Ipv6Route& route);

} // namespace lumvex::platform
