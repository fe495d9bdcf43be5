#include "netconfig/routelists.h"

namespace lumvex {

void RouteLists::SizeAll()
{
    for (RouteEntries* list : {&routeTypeRoutes, &bypassRoutes, &deletedDefaultRoutes,
                               &restoredDefaultRoutes, &serverHostRoutes, &dnsHostRoutes})
        list->resize(kRouteListCapacity);
}

void ClearDestinations(RouteEntries& list)
{
    for (RouteEntry& entry : list)
        entry.destination.clear();
}

} // namespace lumvex
