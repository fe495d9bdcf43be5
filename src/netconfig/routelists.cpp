#include "netconfig/routelists.h"

namespace lumvex {

void RouteLists::SizeAll()
{
    for (Tmyrouters* list : {&routerlist, &routerlist2, &routerlistdef, &routerlistdef2,
                             &routerlistip, &routerlistdns})
        list->resize(kRouteListCapacity);
}

void ClearDestinations(Tmyrouters& list)
{
    for (Tmyrouter& entry : list)
        entry.destionation.clear();
}

} // namespace lumvex
