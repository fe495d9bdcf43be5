/*
 * Frees route list entries by emptying their destinations; mask and gateway text stays behind.
 */
#include "netconfig/routelists.h"

namespace lumvex {

void ClearDestinations(RouteEntries& list)
{
    if (list.size() < kRouteListCapacity)
        list.resize(kRouteListCapacity);
    for (RouteEntry& entry : list)
        entry.destination.clear();
}

} // namespace lumvex
