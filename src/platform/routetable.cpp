/*
 * Compares, matches, orders and prints route rows without touching the system's table. Equality
 * and sorting each build a tuple of references into the rows, so those tuples must not outlive the
 * rows they came from.
 */
#include "platform/routetable.h"

#include "platform/ipv4.h"

#include <algorithm>
#include <tuple>

namespace lumvex::platform {

namespace {

auto routeKey(const RouteRow& r)
{
    return std::tie(r.destination, r.mask, r.policy, r.nextHop, r.ifIndex, r.type, r.protocol,
                    r.nextHopAs, r.metric1, r.metric2, r.metric3, r.metric4, r.metric5);
}

auto sortKey(const RouteRow& r)
{
    // The tuple compares field by field, so a later field counts only when all earlier ones are
    // equal; the order here is the one readRows() promises.
    return std::tie(r.destination, r.protocol, r.policy, r.nextHop, r.mask, r.ifIndex, r.metric1);
}

} // namespace

bool SameRoute(const RouteRow& a, const RouteRow& b)
{
    return routeKey(a) == routeKey(b);
}

bool MatchesDeletion(const RouteRow& row, const RouteRow& request)
{
    // Zero is a wildcard only in the request; a table row whose own type is 0 does not match a
    // request for type 3.
    return row.destination == request.destination && row.mask == request.mask &&
           row.nextHop == request.nextHop && row.ifIndex == request.ifIndex &&
           row.policy == request.policy && row.metric1 == request.metric1 &&
           (request.type == 0 || row.type == request.type) &&
           (request.protocol == 0 || row.protocol == request.protocol);
}

void SortRouteRows(QList<RouteRow>& rows)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [](const RouteRow& a, const RouteRow& b) { return sortKey(a) < sortKey(b); });
}

bool RouteCovers(const RouteRow& row, quint32 address)
{
    return (address & row.mask) == (row.destination & row.mask);
}

QString DescribeRoute(const RouteRow& r)
{
    return QStringLiteral("%1/%2 via %3 if %4 type %5 proto %6 metric %7")
        .arg(FormatDottedIPv4(r.destination), FormatDottedIPv4(r.mask), FormatDottedIPv4(r.nextHop))
        .arg(r.ifIndex)
        .arg(r.type)
        .arg(r.protocol)
        .arg(r.metric1);
}

QString DescribeRoute(const Ipv6Route& r)
{
    return QStringLiteral("%1/%2 via %3 if %4 metric %5")
        .arg(r.destination)
        .arg(r.prefixLength)
        .arg(r.nextHop.isEmpty() ? QStringLiteral("-") : r.nextHop)
        .arg(r.ifIndex)
        .arg(r.metric);
}

} // namespace lumvex::platform
