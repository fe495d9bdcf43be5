#include "helper/journalingroutetable.h"

#include "helper/argumentcheck.h"

#include <algorithm>

namespace lumvex::helper {

using platform::Ipv6Route;
using platform::RouteRow;
using platform::RouteStatus;

namespace {

// Two empty addresses match, an empty one and a filled one do not. Text that CanonicalAddress
// cannot parse matches nothing, not even the same text.
bool sameAddress(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() && b.isEmpty();
    const auto ca = CanonicalAddress(a);
    return ca && ca == CanonicalAddress(b);
}

} // namespace

bool SameIpv6Route(const Ipv6Route& a, const Ipv6Route& b)
{
    return a.prefixLength == b.prefixLength && a.ifIndex == b.ifIndex && a.metric == b.metric &&
           sameAddress(a.destination, b.destination) && sameAddress(a.nextHop, b.nextHop);
}

JournalingRouteTable::JournalingRouteTable(platform::RouteTable& table, NetworkJournal& journal)
    : m_table(table), m_journal(journal)
{
}

std::optional<QList<RouteRow>> JournalingRouteTable::readRows()
{
    return m_table.readRows();
}

std::optional<QList<Ipv6Route>> JournalingRouteTable::readIpv6DefaultRoutes()
{
    return m_table.readIpv6DefaultRoutes();
}

// Treats each added record as a deletion request and asks whether it would hit the row.
bool JournalingRouteTable::addedByService(const RouteRow& row) const
{
    for (const RouteRow& added : m_journal.addedRoutes())
        if (platform::MatchesDeletion(row, added))
            return true;
    return false;
}

RouteStatus JournalingRouteTable::createRow(const RouteRow& requested)
{
    RouteRow row = requested;
    row.record.clear();
    QList<RouteRow> replaced;
    // Only a route on the same interface stands for a removed one: a tunnel's half of the
    // address space does not put back a route of another link that was taken away.
    for (const RouteRow& removed : m_journal.removedRoutes())
        if (removed.destination == row.destination && removed.mask == row.mask &&
            removed.ifIndex == row.ifIndex)
            replaced << removed;
    if (!replaced.isEmpty()) {
        // Until this route is in place a playback puts the originals back.
        const RouteStatus status = m_table.createRow(row);
        if (status == RouteStatus::Ok || status == RouteStatus::Exists)
            for (const RouteRow& removed : std::as_const(replaced))
                m_journal.forgetRemovedRoute(removed);
        return status;
    }
    // A change that cannot be journaled is not made.
    if (!m_journal.recordAddedRoute(row))
        return RouteStatus::Failed;
    QByteArray record;
    const RouteStatus status = m_table.createRowTellingRecord(row, &record);
    if (status != RouteStatus::Ok) {
        // Exists included: the route was there before, so there is nothing of ours to undo.
        m_journal.forgetAddedRoute(row);
        return status;
    }
    settleCreated(row, record);
    return status;
}

void JournalingRouteTable::settleCreated(const RouteRow& row, const QByteArray& record)
{
    if (!record.isEmpty()) {
        m_journal.settleAddedRoute(row, record);
        return;
    }
    RouteRow request = row;
    request.type = 0;
    request.protocol = 0;
    const auto rows = m_table.readRows();
    if (!rows)
        return;
    // The table refuses a second route to the same prefix, policy and metric, so the one
    // that matches is the one just made.
    for (const RouteRow& r : *rows)
        if (platform::MatchesDeletion(r, request) && !r.record.isEmpty()) {
            m_journal.settleAddedRoute(row, r.record);
            return;
        }
}

RouteStatus JournalingRouteTable::deleteRow(const RouteRow& requested)
{
    RouteRow request = requested;
    request.record.clear();
    const auto rows = m_table.readRows();
    if (!rows)
        return RouteStatus::Failed;
    QList<RouteRow> ours, machine;
    for (const RouteRow& row : *rows) {
        if (!platform::MatchesDeletion(row, request))
            continue;
        if (addedByService(row))
            ours << row;
        else
            machine << row;
    }
    for (qsizetype i = 0; i < machine.size(); ++i) {
        if (m_journal.recordRemovedRoute(machine.at(i)))
            continue;
        for (qsizetype j = 0; j < i; ++j)
            m_journal.forgetRemovedRoute(machine.at(j));
        return RouteStatus::Failed; // not journaled, so not deleted
    }
    const RouteStatus status = deleteMatching(request, *rows);
    if (status == RouteStatus::NotFound) {
        // A route of ours that went with its interface (a tunnel that ended): nothing of
        // it is left to undo.
        const QList<RouteRow> added = m_journal.addedRoutes();
        for (const RouteRow& record : added)
            if (platform::MatchesDeletion(record, request))
                m_journal.forgetAddedRoute(record);
    }
    if (status != RouteStatus::Ok) {
        for (const RouteRow& row : std::as_const(machine))
            m_journal.forgetRemovedRoute(row);
        return status;
    }
    for (const RouteRow& row : std::as_const(ours)) {
        const QList<RouteRow> added = m_journal.addedRoutes();
        for (const RouteRow& record : added)
            if (platform::MatchesDeletion(row, record))
                m_journal.forgetAddedRoute(record);
    }
    return status;
}

RouteStatus JournalingRouteTable::deleteMatching(const RouteRow& request,
                                                 const QList<RouteRow>& rows)
{
    // The routes just read, each by its record (a route of several next hops once): the
    // table need not be read a second time. Rows without a record leave it to the table.
    QList<QByteArray> records;
    for (const RouteRow& row : rows) {
        if (!platform::MatchesDeletion(row, request))
            continue;
        if (row.record.isEmpty())
            return m_table.deleteRow(request);
        if (!records.contains(row.record))
            records << row.record;
    }
    RouteStatus result = RouteStatus::NotFound;
    for (const QByteArray& record : std::as_const(records)) {
        const auto it = std::find_if(rows.begin(), rows.end(), [&](const RouteRow& r) {
            return r.record == record && platform::MatchesDeletion(r, request);
        });
        const RouteStatus status = m_table.deleteRow(*it);
        if (result == RouteStatus::NotFound || result == RouteStatus::Ok)
            result = status;
    }
    return result;
}

// Compares without the record field, which the caller's row lacks, but hands the table the
// journal's row with its record intact.
RouteStatus JournalingRouteTable::restoreRow(const RouteRow& requested)
{
    RouteRow wanted = requested;
    wanted.record.clear();
    for (const RouteRow& removed : m_journal.removedRoutes()) {
        RouteRow fields = removed;
        fields.record.clear();
        if (!platform::SameRoute(fields, wanted))
            continue;
        // Copied because forgetting the route may remove the very element `removed` refers to.
        const RouteRow original = removed;
        const RouteStatus status = m_table.restoreRow(original);
        if (status == RouteStatus::Ok || status == RouteStatus::Exists)
            m_journal.forgetRemovedRoute(original);
        return status;
    }
    return createRow(wanted);
}

RouteStatus JournalingRouteTable::deleteIpv6Route(const Ipv6Route& requested)
{
    const auto routes = m_table.readIpv6DefaultRoutes();
    if (!routes)
        return RouteStatus::Failed;
    for (const Ipv6Route& route : *routes) {
        if (!SameIpv6Route(route, requested))
            continue;
        if (!m_journal.recordRemovedIpv6Route(route))
            return RouteStatus::Failed;
        const RouteStatus status = m_table.deleteIpv6Route(route);
        if (status != RouteStatus::Ok)
            m_journal.forgetRemovedIpv6Route(route);
        return status;
    }
    return RouteStatus::NotFound;
}

RouteStatus JournalingRouteTable::restoreIpv6Route(const Ipv6Route& requested)
{
    for (const Ipv6Route& removed : m_journal.removedIpv6Routes()) {
        if (!SameIpv6Route(removed, requested))
            continue;
        const Ipv6Route original = removed;
        const RouteStatus status = m_table.restoreIpv6Route(original);
        if (status == RouteStatus::Ok || status == RouteStatus::Exists)
            m_journal.forgetRemovedIpv6Route(original);
        return status;
    }
    // No fallback to creating the route, unlike restoreRow().
    return RouteStatus::NotFound;
}

} // namespace lumvex::helper
