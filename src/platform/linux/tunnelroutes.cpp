/*
 * Routes traffic into the tunnel while the server itself stays reachable over the path used
 * before. Call notePathTo() before apply(), while the table still shows that path; apply() then
 * adds the server's host route and the two halves. Rows actually created are remembered, and
 * remove() deletes those.
 */
#include "platform/linux/tunnelroutes.h"

namespace lumvex::platform {

namespace {

constexpr quint32 kHostMask = 0xFFFFFFFFu;

} // namespace

std::optional<RouteRow> RouteToward(const QList<RouteRow>& rows, quint32 address)
{
    std::optional<RouteRow> best;
    for (const RouteRow& r : rows) {
        if (r.type == kRouteTypeInvalid || !RouteCovers(r, address))
            continue;
        // The most specific route wins, then the lower metric: mask 0xFFFFFF00 with metric 100
        // beats mask 0 with metric 0. On a full tie the earlier row stays.
        if (!best || r.mask > best->mask || (r.mask == best->mask && r.metric1 < best->metric1))
            best = r;
    }
    return best;
}

RouteRow ServerHostRoute(const RouteRow& path, quint32 server)
{
    RouteRow row;
    row.destination = server;
    row.mask = kHostMask;
    row.nextHop = path.nextHop;
    row.ifIndex = path.ifIndex;
    row.type = path.type == kRouteTypeIndirect ? kRouteTypeIndirect : kRouteTypeDirect;
    row.protocol = kRouteProtoNetMgmt;
    row.metric1 = kTunnelServerRouteMetric;
    return row;
}

QList<RouteRow> TunnelHalfRoutes(quint32 ifIndex, quint32 localAddress)
{
    QList<RouteRow> out;
    for (const quint32 destination : {0u, kUpperHalf}) {
        RouteRow row;
        row.destination = destination;
        row.mask = kTunnelHalfMask;
        row.nextHop = localAddress;
        row.ifIndex = ifIndex;
        row.type = kRouteTypeDirect;
        row.protocol = kRouteProtoNetMgmt;
        out << row;
    }
    return out;
}

bool TunnelRoutes::notePathTo(quint32 server)
{
    m_serverRoute.reset();
    const auto rows = m_table.readRows();
    if (!rows)
        return false;
    const auto path = RouteToward(*rows, server);
    if (!path)
        return false;
    m_serverRoute = ServerHostRoute(*path, server);
    return true;
}

bool TunnelRoutes::apply(quint32 ifIndex, quint32 localAddress)
{
    bool ok = true;
    if (m_serverRoute)
        ok = add(*m_serverRoute);
    for (const RouteRow& row : TunnelHalfRoutes(ifIndex, localAddress))
        ok = add(row) && ok;
    return ok;
}

bool TunnelRoutes::add(const RouteRow& row)
{
    const RouteStatus st = m_table.createRow(row);
    // A row that already existed counts as success but is not recorded, so remove() won't delete a
    // route someone else set up.
    if (st == RouteStatus::Ok)
        m_created << row;
    return st == RouteStatus::Ok || st == RouteStatus::Exists;
}

void TunnelRoutes::remove()
{
    // Newest first: the halves go before the host route that keeps the server outside.
    while (!m_created.isEmpty()) {
        RouteRow request = m_created.takeLast();
        request.type = 0;
        request.protocol = 0;
        m_table.deleteRow(request);
    }
}

} // namespace lumvex::platform
