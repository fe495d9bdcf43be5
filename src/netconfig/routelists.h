#pragma once

#include <QList>
#include <QString>

namespace lumvex {

// One route as the lists hold it: dotted destination, mask and gateway. An entry with an
// empty destination is free. Each list holds the entries its step wrote, no more.
struct RouteEntry
{
    QString destination;
    QString mask;
    QString gateway;
};

using RouteEntries = QList<RouteEntry>;

// Interface index used until the gateway's interface is known.
inline constexpr quint32 kUnknownInterfaceIndex = 65540;

// The route lists and the gateway facts kept with them, for the whole run.
struct RouteLists
{
    RouteEntries routeTypeRoutes;       // route-type routes (no route type fills it)
    RouteEntries bypassRoutes;          // entry 0: the bypass route
    RouteEntries deletedDefaultRoutes;  // entry 0: the default route the lock deletes
    RouteEntries restoredDefaultRoutes; // entry 0: the default route the lock puts back
    RouteEntries serverHostRoutes;      // entry 0: the lock's host route to the VPN server
    RouteEntries dnsHostRoutes;         // entries 0 and 1: the lock's host routes to DNS servers
    QString defaultGateway;             // the default gateway of the last preparation
    quint32 defaultInterfaceIndex = kUnknownInterfaceIndex;
    QString LockDnsServer1;
    QString LockDnsServer2;
};

} // namespace lumvex
