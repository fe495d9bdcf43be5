#include "netconfig/routemanager.h"

#include "platform/ipv4.h"

namespace lumvex {

using platform::RouteRow;
using platform::RouteStatus;

namespace {

const QString kHostMask = QStringLiteral("255.255.255.255");

} // namespace

RouteManager::RouteManager(platform::RouteTable& table, platform::Adapters& adapters,
                           RouteLists& lists, const LoginState& login, NetworkJournal& journal)
    : m_table(table), m_adapters(adapters), m_lists(lists), m_login(login), m_journal(journal)
{
}

// Takes the next hop of the first row without looking at its destination, so the result depends on
// the order in which readRows delivers the table.
QString RouteManager::ReadDefaultGateway()
{
    const auto rows = m_table.readRows();
    if (!rows || rows->isEmpty())
        return {};
    return platform::FormatDottedIPv4(rows->first().nextHop);
}

// Tries the neighbour table, then the direct subnet routes, then any row that uses the gateway as
// next hop. If none fits, the result is kUnknownInterfaceIndex.
quint32 RouteManager::InterfaceIndexFor(const QString& gateway)
{
    quint32 index = kUnknownInterfaceIndex;
    const auto address = platform::ParseDottedIPv4(gateway);
    // Zero means there is no gateway; in the last loop it would match rows whose next hop is 0.
    if (!address || *address == 0)
        return index;
    if (const auto neighbours = m_adapters.readNeighbours()) {
        for (const platform::NeighbourEntry& n : *neighbours) {
            if (n.address == *address && n.type != platform::NeighbourType::Invalid)
                return n.ifIndex;
        }
    }
    const auto rows = m_table.readRows();
    if (!rows)
        return index;
    // A subnet route that contains the gateway, the most specific one; a default route
    // without a gateway (a tunnel's) contains everything and does not count.
    const RouteRow* best = nullptr;
    for (const RouteRow& r : *rows) {
        // The larger mask is the more specific one: a /24 route wins over a /16 route that also
        // contains the gateway.
        if (r.type == platform::kRouteTypeDirect && r.mask != 0 && r.ifIndex != 0 &&
            platform::RouteCovers(r, *address) && (!best || r.mask > best->mask))
            best = &r;
    }
    if (best)
        return best->ifIndex;
    for (const RouteRow& r : *rows) {
        if (r.nextHop == *address && r.ifIndex != 0)
            return r.ifIndex;
    }
    return index;
}

bool RouteManager::AddRouteList(const RouteEntries& list, AddMember member)
{
    const auto rows = m_table.readRows();
    if (!rows || rows->isEmpty())
        return false;
    RouteRow tmpl = rows->first();
    tmpl.record.clear();

    quint32 ifIndex = m_lists.defaultInterfaceIndex;
    if (member == AddMember::Bypass)
        ifIndex = InterfaceIndexFor(list.isEmpty() ? QString() : list.first().gateway);
    const bool lockMember = member != AddMember::Bypass;
    const bool journalAsAdded = member != AddMember::RestoreDefault;

    bool allInPlace = true;
    for (const RouteEntry& entry : list) {
        if (entry.destination.isEmpty())
            continue;
        const auto dest = platform::ParseDottedIPv4(entry.destination);
        const auto mask = platform::ParseDottedIPv4(entry.mask);
        const auto hop = platform::ParseDottedIPv4(entry.gateway);
        if (!dest || !mask || !hop) {
            allInPlace = false;
            continue;
        }
        RouteRow row = tmpl;
        row.destination = *dest;
        row.mask = *mask;
        row.nextHop = *hop;
        row.ifIndex = ifIndex;
        if (lockMember) {
            row.type = platform::kRouteTypeDirect;
            row.protocol = platform::kRouteProtoNetMgmt;
        }
        if (journalAsAdded && !m_journal.recordAddedRoute(row)) {
            allInPlace = false; // a change that cannot be journaled is not made
            continue;
        }
        const RouteStatus st = m_table.createRow(row);
        if (st != RouteStatus::Ok && journalAsAdded)
            m_journal.forgetAddedRoute(row);
        if (st != RouteStatus::Ok && st != RouteStatus::Exists)
            allInPlace = false;
    }
    return allInPlace;
}

void RouteManager::RemoveRouteList(const RouteEntries& list, Removal removal)
{
    const auto rows = m_table.readRows();
    if (!rows || rows->isEmpty())
        return;
    QList<quint32> destinations;
    for (const RouteEntry& entry : list) {
        if (entry.destination.isEmpty())
            continue;
        if (const auto dest = platform::ParseDottedIPv4(entry.destination))
            destinations.append(*dest);
    }
    for (const RouteRow& row : *rows) {
        RouteRow request = row;
        if (request.type > kHighestDeletableType)
            request.type = 0;
        if (request.protocol > kHighestDeletableProtocol)
            request.protocol = 0;
        bool first = true;
        for (const quint32 dest : destinations) {
            if (dest != row.destination)
                continue;
            // A second entry with the same destination tries the same row again; that
            // attempt fails quietly and is not journaled.
            if (!first) {
                m_table.deleteRow(request);
                continue;
            }
            first = false;
            if (removal == Removal::MachineRoutes && !m_journal.recordRemovedRoute(row))
                continue; // not journaled, so not deleted
            const RouteStatus st = m_table.deleteRow(request);
            if (removal == Removal::MachineRoutes && st != RouteStatus::Ok)
                m_journal.forgetRemovedRoute(row);
            if (removal == Removal::OwnRoutes && st == RouteStatus::Ok)
                m_journal.forgetAddedRoutesTo(row.destination);
        }
    }
}

void RouteManager::PrepareBypassRoute()
{
    const QString gateway = ReadDefaultGateway();
    m_lists.bypassRoutes = {{m_login.BypassAddress, kHostMask, gateway}};
    m_lists.defaultGateway = gateway;
    m_lists.defaultInterfaceIndex = InterfaceIndexFor(gateway);
}

void RouteManager::AddBypassRoute()
{
    AddRouteList(m_lists.bypassRoutes, AddMember::Bypass);
}

void RouteManager::RemoveBypassRoute()
{
    RemoveRouteList(m_lists.bypassRoutes, Removal::OwnRoutes);
}

void RouteManager::RemoveRouteTypeRoutes()
{
    RemoveRouteList(m_lists.routeTypeRoutes, Removal::OwnRoutes);
}

// Index 0 prepares the bypass route without adding it to the table; other indexes change nothing.
void RouteManager::applyRouteType(int index)
{
    if (index == 0)
        PrepareBypassRoute();
}

} // namespace lumvex
