#pragma once

#include "netconfig/networkjournal.h"
#include "platform/routetable.h"

namespace lumvex::helper {

// The routing table of the service: every change goes to the journal before it is made,
// inferred from the call, so that a client that vanishes (or a service that is killed)
// leaves nothing behind that the journal cannot put back.
//
// - createRow: a route to a destination and mask from which the journal holds removed
//   routes on the same interface puts the machine's route back: those records go once
//   it is in place.
//   Any other route is recorded as added first, and forgotten when the creation fails
//   (also when it exists already: it is not the service's to undo). Once made, its
//   record becomes the table's record of exactly that route, which undoes it alone.
// - Every call that cannot write the journal first makes no change and fails (Failed);
//   the journal's writeFailures() tells that apart.
// - deleteRow: every matching row that the service did not add is a route of the
//   machine: recorded as removed (with what the platform needs to put it back exactly)
//   before the deletion, forgotten when the deletion fails. Rows the service added are
//   forgotten once deleted.
// - restoreRow: a row the journal holds as removed comes back from the journal's own
//   record, never from the caller's; other rows are created as by createRow.
// - deleteIpv6Route / restoreIpv6Route: only current IPv6 default routes can be
//   deleted, and only routes the journal holds can be put back; both work from the
//   records read by the service itself.
// Reads go straight to the table.
class JournalingRouteTable final : public platform::RouteTable
{
public:
    JournalingRouteTable(platform::RouteTable& table, NetworkJournal& journal);

    std::optional<QList<platform::RouteRow>> readRows() override;
    platform::RouteStatus createRow(const platform::RouteRow& row) override;
    platform::RouteStatus deleteRow(const platform::RouteRow& row) override;
    platform::RouteStatus restoreRow(const platform::RouteRow& row) override;
    std::optional<QList<platform::Ipv6Route>> readIpv6DefaultRoutes() override;
    platform::RouteStatus deleteIpv6Route(const platform::Ipv6Route& route) override;
    platform::RouteStatus restoreIpv6Route(const platform::Ipv6Route& route) override;

private:
    bool addedByService(const platform::RouteRow& row) const;
    // Deletes what matches `request` among `rows`, read from the table just before.
    platform::RouteStatus deleteMatching(const platform::RouteRow& request,
                                         const QList<platform::RouteRow>& rows);
    // Gives the journal's record of a route just made the table's own record of it: the
    // one the table told (`record`), or else the one read back.
    void settleCreated(const platform::RouteRow& row, const QByteArray& record);

    platform::RouteTable& m_table;
    NetworkJournal& m_journal;
};

// Whether two IPv6 routes are the same route (every field but the record; next hops
// compared as addresses).
bool SameIpv6Route(const platform::Ipv6Route& a, const platform::Ipv6Route& b);

} // namespace lumvex::helper
