#pragma once

#include "platform/routetable.h"

#include <QList>
#include <optional>

namespace lumvex::platform {

// The routes that make a connected tunnel the machine's way out, the Linux way: 0.0.0.0/1
// and 128.0.0.0/1 through the tunnel (more specific than any default route, which stays
// untouched), and a host route to the server through whatever carried the server's
// packets before the dial, so that the tunnel's own packets stay outside it.
//
// The host route carries a metric of its own (kTunnelServerRouteMetric). The network
// lock keeps its own host route to the same server (same gateway, the table's metric);
// the two are separate kernel routes and each side deletes only its own, by exact match.
// Should the two ever be identical (the lock's metric equal to ours), the dialer finds
// the route already there, does not own it and leaves it to the lock.
inline constexpr quint32 kTunnelServerRouteMetric = 17;
inline constexpr quint32 kTunnelHalfMask = 0x80000000u;
inline constexpr quint32 kUpperHalf = 0x80000000u;

// The route the kernel would take toward `address` among `rows`: the longest prefix that
// covers it, then the lowest metric; unreachable-type rows do not count.
std::optional<RouteRow> RouteToward(const QList<RouteRow>& rows, quint32 address);

// The host route to the server along `path` (a row from RouteToward).
RouteRow ServerHostRoute(const RouteRow& path, quint32 server);

// The two half routes through interface `ifIndex` whose own address is `localAddress`.
QList<RouteRow> TunnelHalfRoutes(quint32 ifIndex, quint32 localAddress);

// Adds those routes and takes away exactly the ones it added.
class TunnelRoutes
{
public:
    explicit TunnelRoutes(RouteTable& table) : m_table(table) {}
    ~TunnelRoutes() { remove(); }
    TunnelRoutes(const TunnelRoutes&) = delete;
    TunnelRoutes& operator=(const TunnelRoutes&) = delete;

    // Notes how the server is reached now (before the dial). False when it is not.
    bool notePathTo(quint32 server);
    // The tunnel is up: the host route first, then the halves. False when a route could
    // not be made.
    bool apply(quint32 ifIndex, quint32 localAddress);
    // Deletes what apply created; routes that went with their interface are no error.
    void remove();

private:
    bool add(const RouteRow& row);

    RouteTable& m_table;
    std::optional<RouteRow> m_serverRoute;
    QList<RouteRow> m_created;
};

} // namespace lumvex::platform
