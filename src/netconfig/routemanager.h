#pragma once

#include "common/appstate.h"
#include "netconfig/networkjournal.h"
#include "netconfig/routelists.h"
#include "platform/adapters.h"
#include "platform/routetable.h"

namespace lumvex {

// The program's own changes to the routing table: the generic add and remove passes over
// a route list, the default gateway, and the bypass route that keeps BypassAddress
// reachable outside the tunnel. No operation reports an error; failures of the table are
// ignored and the callers' flags record what was attempted.
class RouteManager
{
public:
    // Which operation an add pass belongs to; it decides the interface index, type and
    // protocol of the new rows and whether the rows are journaled as added.
    enum class AddMember { Bypass, RestoreDefault, Server, Dns };
    // Whether a remove pass deletes routes this program added (their journal record goes)
    // or routes of the machine (journaled first, so a crash puts them back).
    enum class Removal { OwnRoutes, MachineRoutes };

    RouteManager(platform::RouteTable& table, platform::Adapters& adapters, RouteLists& lists,
                 const LoginState& login, NetworkJournal& journal);

    RouteLists& lists() { return m_lists; }

    // The next hop of the first row of the table; empty when the table is empty or cannot
    // be read.
    QString ReadDefaultGateway();
    // The interface through which `gateway` is reached: its neighbour entry, else the
    // subnet route that contains it, else a route through it; kUnknownInterfaceIndex when
    // none does.
    quint32 InterfaceIndexFor(const QString& gateway);

    // Creates a row for every used entry, copying the fields the entry does not give from
    // the table's first row. Does nothing when the table is empty or unreadable. Entries
    // whose destination, mask or gateway is not a dotted address are skipped. True when
    // every used entry is now in the table (created, or already there).
    bool AddRouteList(const RouteEntries& list, AddMember member);
    // Deletes every row whose destination equals the destination of a used entry, mask
    // and next hop regardless; rows of type above 4 or protocol above 18 are passed with 0
    // in that field.
    void RemoveRouteList(const RouteEntries& list, Removal removal);

    void PrepareBypassRoute();
    void AddBypassRoute();
    void RemoveBypassRoute();
    void RemoveRouteTypeRoutes();
    // Change handler of the route-type selector: index 0 prepares the bypass route.
    void applyRouteType(int index);

private:
    platform::RouteTable& m_table;
    platform::Adapters& m_adapters;
    RouteLists& m_lists;
    const LoginState& m_login;
    NetworkJournal& m_journal;
};

// The highest type and protocol passed through to a deletion unchanged.
inline constexpr quint32 kHighestDeletableType = 4;
inline constexpr quint32 kHighestDeletableProtocol = 18;

} // namespace lumvex
