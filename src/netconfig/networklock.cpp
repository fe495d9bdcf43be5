/*
 * Takes the machine's default routes away and later puts them back, and manages host routes to the
 * VPN and DNS servers in the meantime. RemoveDefaultRoutes() stores the gateway in the RouteLists
 * shared with RouteManager, and the host routes and the fallback restore are built from it, so it
 * must be filled in before they are. What was really deleted is kept in m_removedIpv4 and
 * m_removedIpv6, which RestoreDefaultRoute() works through, dropping a journal entry only when its
 * route is back.
 */
#include "netconfig/networklock.h"

#include <QRegularExpression>
#include <algorithm>

namespace lumvex {

using platform::RouteStatus;

namespace {

// Serves as both destination and mask; together they match every address.
const QString kAnyAddress = QStringLiteral("0.0.0.0");
const QString kHostMask = QStringLiteral("255.255.255.255");

} // namespace

// A run of commas and blanks counts as one separator and empty pieces are dropped, so "a, b  c"
// gives three pieces and an empty string gives none.
QStringList LockDnsPieces(const QString& servers)
{
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    return servers.split(separators, Qt::SkipEmptyParts);
}

NetworkLock::NetworkLock(RouteManager& routes, platform::RouteTable& table,
                         const NetworkFlags& flags, NetworkJournal& journal)
    : m_routes(routes), m_table(table), m_flags(flags), m_journal(journal)
{
}

void NetworkLock::RemoveDefaultRoutes()
{
    RouteLists& lists = m_routes.lists();
    // Read before anything is deleted, because afterwards there is no default route left to read
    // the gateway from.
    const QString gateway = m_routes.ReadDefaultGateway();
    lists.deletedDefaultRoutes = {{kAnyAddress, kAnyAddress, gateway}};
    lists.defaultGateway = gateway;
    lists.defaultInterfaceIndex = m_routes.InterfaceIndexFor(gateway);
    takeDefaultRoutes(true);
}

void NetworkLock::RemoveReaddedDefaultRoutes()
{
    // Passing false keeps m_knowsRemovedIpv4 as the first pass set it, so one unreadable table
    // later on does not discard the routes already kept.
    takeDefaultRoutes(false);
}

// Finds the IPv4 routes that went by comparing the table before and after the removal, not by
// trusting the request. IPv6 routes are deleted one at a time, so each result is known directly.
void NetworkLock::takeDefaultRoutes(bool firstTime)
{
    RouteLists& lists = m_routes.lists();
    // Every route to 0.0.0.0 goes, whatever the gateway recorded.
    lists.deletedDefaultRoutes = {{kAnyAddress, kAnyAddress, lists.defaultGateway}};
    const auto before = m_table.readRows();
    m_routes.RemoveRouteList(lists.deletedDefaultRoutes, RouteManager::Removal::MachineRoutes);
    const auto after = m_table.readRows();
    // A later pass that cannot read the table keeps what the first one knew.
    if (firstTime)
        m_knowsRemovedIpv4 = before && after;
    // If the first pass could not read the table, later passes keep no IPv4 rows either, and the
    // restore uses the single route through the gateway.
    if (m_knowsRemovedIpv4 && before && after) {
        // Every default route that went, as read with all its attributes.
        for (const platform::RouteRow& row : *before) {
            // A route that survived the deletion must not be kept, or the restore would treat it
            // as missing.
            const bool gone =
                std::none_of(after->begin(), after->end(), [&](const platform::RouteRow& r) {
                    return platform::SameRoute(r, row);
                });
            // A route that came back and was deleted again is already in the list; a second copy
            // would be restored twice.
            const bool known = std::any_of(
                m_removedIpv4.begin(), m_removedIpv4.end(),
                [&](const platform::RouteRow& r) { return platform::SameRoute(r, row); });
            // Both fields must be 0: a row with destination 0 and a non-zero mask covers only part
            // of the address space and is no default route.
            if (row.destination == 0 && row.mask == 0 && gone && !known)
                m_removedIpv4.append(row);
        }
    }

    const auto ipv6 = m_table.readIpv6DefaultRoutes();
    // IPv6 routes kept by an earlier pass stay in the list when the table cannot be read now.
    if (!ipv6)
        return;
    for (const platform::Ipv6Route& route : *ipv6) {
        const bool known = std::any_of(
            m_removedIpv6.begin(), m_removedIpv6.end(), [&](const platform::Ipv6Route& r) {
                return r.destination == route.destination && r.nextHop == route.nextHop &&
                       r.ifIndex == route.ifIndex && r.metric == route.metric;
            });
        // No new journal entry is needed, as the one from the first deletion stays until the route
        // is restored.
        if (known) {
            // The same route is back: deleted again, put back once.
            m_table.deleteIpv6Route(route);
            continue;
        }
        if (!m_journal.recordRemovedIpv6Route(route))
            continue; // not journaled, so not deleted
        // The journal entry comes before the deletion, so a run that dies between the two still
        // knows the route. When the deletion fails, the entry is withdrawn, since the route never
        // went.
        if (m_table.deleteIpv6Route(route) == RouteStatus::Ok)
            m_removedIpv6.append(route);
        else
            m_journal.forgetRemovedIpv6Route(route);
    }
}

// May be called again after a partial restore. If two IPv4 routes were removed and one fails, the
// list keeps that one, m_knowsRemovedIpv4 stays true and the next call tries only it.
void NetworkLock::RestoreDefaultRoute()
{
    RouteLists& lists = m_routes.lists();
    lists.restoredDefaultRoutes = {{kAnyAddress, kAnyAddress, lists.defaultGateway}};
    if (!m_knowsRemovedIpv4) {
        // The table could not be read around the removal: one route through the gateway.
        // When it cannot be put back, the journal keeps the removed routes so that the
        // next start tries again with the originals.
        if (m_routes.AddRouteList(lists.restoredDefaultRoutes,
                                  RouteManager::AddMember::RestoreDefault))
            m_journal.forgetRemovedRoutes();
    } else {
        // Exactly the routes that went, each from its own record; a route that cannot
        // come back stays journaled for the next start.
        QList<platform::RouteRow> stillMissing4;
        for (const platform::RouteRow& row : std::as_const(m_removedIpv4)) {
            const RouteStatus st = m_table.restoreRow(row);
            // Exists counts as success: the route is there, whoever added it, so nothing is left
            // to put back.
            if (st == RouteStatus::Ok || st == RouteStatus::Exists)
                m_journal.forgetRemovedRoute(row);
            else
                stillMissing4.append(row);
        }
        m_removedIpv4 = stillMissing4;
    }
    // Falls to false once every IPv4 route is back; the next RemoveDefaultRoutes() decides it
    // anew.
    m_knowsRemovedIpv4 = m_knowsRemovedIpv4 && !m_removedIpv4.isEmpty();

    QList<platform::Ipv6Route> stillMissing;
    for (const platform::Ipv6Route& route : std::as_const(m_removedIpv6)) {
        const RouteStatus st = m_table.restoreIpv6Route(route);
        if (st == RouteStatus::Ok || st == RouteStatus::Exists)
            m_journal.forgetRemovedIpv6Route(route);
        else
            stillMissing.append(route);
    }
    m_removedIpv6 = stillMissing;
}

// Clears only this object's memory; the journal and the shared route lists are not touched.
void NetworkLock::Forget()
{
    m_removedIpv4.clear();
    m_removedIpv6.clear();
    m_knowsRemovedIpv4 = false;
}

void NetworkLock::AddServerRoute(const QString& address)
{
    RouteLists& lists = m_routes.lists();
    // Replaces the previous list, and RemoveServerRoute() deletes what the list holds, so remove
    // the old server route before adding one for another address.
    lists.serverHostRoutes = {{address, kHostMask, lists.defaultGateway}};
    m_routes.AddRouteList(lists.serverHostRoutes, RouteManager::AddMember::Server);
}

void NetworkLock::RemoveServerRoute()
{
    m_routes.RemoveRouteList(m_routes.lists().serverHostRoutes, RouteManager::Removal::OwnRoutes);
}

void NetworkLock::AddDnsRoutes()
{
    RouteLists& lists = m_routes.lists();
    // With no original servers known, the two addresses already in the lists are used unchanged.
    if (!m_flags.OriginalDnsServers.isEmpty()) {
        const QStringList pieces = LockDnsPieces(m_flags.OriginalDnsServers);
        lists.LockDnsServer1 = pieces.value(0);
        // value() gives an empty string when there is no such piece: for a list with one server,
        // the second address becomes empty.
        lists.LockDnsServer2 = pieces.value(1);
    }
    lists.dnsHostRoutes = {{lists.LockDnsServer1, kHostMask, lists.defaultGateway},
                           {lists.LockDnsServer2, kHostMask, lists.defaultGateway}};
    m_routes.AddRouteList(lists.dnsHostRoutes, RouteManager::AddMember::Dns);
}

void NetworkLock::RemoveDnsRoutes()
{
    m_routes.RemoveRouteList(m_routes.lists().dnsHostRoutes, RouteManager::Removal::OwnRoutes);
}

} // namespace lumvex
