/*
 * Brings the routing tables and the packet filter in line with what the journal records as
 * removed. update() is the way in, for the service and for the route watch alike: under the
 * journal lock it asks lockApplied(), then either sweeps the tables with enforce() and renews the
 * filter with followFirewall(), or undoes both in release(). A route is journaled before it is
 * deleted, and one the journal did not hold yet is also kept in m_taken or m_taken6. Those lists
 * let lockApplied() tell this class's own removals from the window's; without them the hold would
 * keep itself in force.
 */
#include "helper/lockhold.h"

#include "helper/journalingroutetable.h"
#include "helper/servicelog.h"

#include <QMutexLocker>
#include <QRegularExpression>
#include <algorithm>

namespace lumvex::helper {

using platform::Ipv6Route;
using platform::RouteRow;
using platform::RouteStatus;

namespace {

// A prefix of length 1. The two halves together cover the whole address space and win over a
// default route by longest prefix, so they count as much as one.
constexpr quint32 kHalfMask = 0x80000000u;
constexpr quint32 kHostMask = 0xFFFFFFFFu;

// Compares without `record`, cleared in copies first, so that a route that came back with another
// record still counts as the same one.
bool sameRouteFields(const RouteRow& a, const RouteRow& b)
{
    RouteRow x = a, y = b;
    x.record.clear();
    y.record.clear();
    return platform::SameRoute(x, y);
}

// Routes that carry traffic past the lock: default routes and halves of the address space.
bool passesLock(const RouteRow& row)
{
    // For a half the mask alone decides, whatever the destination. A route with mask 0xFF000000
    // fails both tests and is left alone.
    const bool wide = (row.destination == 0 && row.mask == 0) || row.mask == kHalfMask;
    // An unreachable or blackhole route carries nothing.
    return wide && row.type != platform::kRouteTypeInvalid;
}

} // namespace

bool IsTunnelLinkName(const QString& name)
{
    // One to five digits and nothing else around them: ppp0 and ppp12345 match, ppp and ppp0x do
    // not.
    static const QRegularExpression ppp(QStringLiteral("^ppp[0-9]{1,5}$"));
    return ppp.match(name).hasMatch();
}

LockHold::LockHold(Parts parts) : m_parts(parts) {}

void LockHold::update()
{
    // Held for the whole pass, so that the dialer's thread cannot change the journal between the
    // answer of lockApplied() and what is done about it.
    QMutexLocker locked(&m_parts.journalLock);
    const bool applied = lockApplied();
    if (applied) {
        // Tried again at each update while the watch is not running. A failure is only logged: the
        // routes present now are still swept below.
        if (!m_parts.watch.watching() && !m_parts.watch.start([this] { changed(); }))
            LogLine(QStringLiteral("the routing tables cannot be watched; the lock is not held "
                                   "against other programs"));
        // What is there as the lock comes into force is the machine's own (the window is
        // still taking it away); only later routes are other programs' doing.
        m_machinesOwn = !m_inForce;
        if (!m_inForce)
            LogLine(QStringLiteral("the lock is in force: routes past it are taken away"));
        m_inForce = true;
        enforce();
        m_machinesOwn = false;
        followFirewall();
    } else if (m_inForce || m_rules || !m_taken.isEmpty() || !m_taken6.isEmpty()) {
        // Also reached with m_inForce already false, when an earlier release() could not remove
        // the filter and so left m_rules set; each later update() then tries again.
        m_inForce = false;
        release();
    }
}

void LockHold::changed()
{
    // A notice that arrives after the lock was lifted is dropped here. This must run without the
    // journal lock, since update() takes it and a QMutex is not recursive.
    if (!m_inForce)
        return;
    update();
}

bool LockHold::lockApplied() const
{
    const NetworkJournal& journal = m_parts.journal;
    for (const RouteRow& r : journal.removedRoutes()) {
        if (r.destination != 0 || r.mask != 0)
            continue;
        const bool ours = std::any_of(m_taken.begin(), m_taken.end(),
                                      [&](const RouteRow& t) { return sameRouteFields(t, r); });
        if (!ours)
            return true;
    }
    // One IPv6 default route removed by the window is enough, even with no IPv4 one journaled.
    for (const Ipv6Route& r : journal.removedIpv6Routes()) {
        const bool ours = std::any_of(m_taken6.begin(), m_taken6.end(),
                                      [&](const Ipv6Route& t) { return SameIpv6Route(t, r); });
        if (!ours)
            return true;
    }
    return false;
}

// Joins two sources, because a PPP link can be listed before the service has made any half through
// it. If the adapters cannot be listed, only the interfaces from the journal are returned.
QList<quint32> LockHold::tunnelInterfaces() const
{
    QList<quint32> out;
    for (const RouteRow& r : m_parts.journal.addedRoutes())
        if (r.mask == kHalfMask && r.ifIndex != 0 && !out.contains(r.ifIndex))
            out << r.ifIndex;
    if (const auto adapters = m_parts.adapters.listAdapters())
        for (const platform::AdapterInfo& a : *adapters)
            if (IsTunnelLinkName(a.name) && !out.contains(a.index))
                out << a.index;
    return out;
}

// Spares routes the service created on interfaces that tunnelInterfaces() does not name, which
// enforce() would otherwise delete.
bool LockHold::madeByService(const RouteRow& row) const
{
    const auto& added = m_parts.journal.addedRoutes();
    return std::any_of(added.begin(), added.end(),
                       [&](const RouteRow& a) { return platform::MatchesDeletion(row, a); });
}

void LockHold::enforce()
{
    // Both sweeps judge by this one list. A table that cannot be read is skipped for this pass,
    // and the other is still swept.
    const QList<quint32> tunnels = tunnelInterfaces();
    if (const auto rows = m_parts.table.readRows()) {
        for (const RouteRow& row : *rows)
            if (passesLock(row) && !tunnels.contains(row.ifIndex) && !madeByService(row))
                takeIpv4(row);
    }
    if (const auto routes = m_parts.table.readIpv6DefaultRoutes()) {
        for (const Ipv6Route& route : *routes)
            if (!tunnels.contains(route.ifIndex))
                takeIpv6(route);
    }
}

void LockHold::takeIpv4(const RouteRow& row)
{
    NetworkJournal& journal = m_parts.journal;
    const auto& removed = journal.removedRoutes();
    // The same route as one the journal already holds (the window's own, put back by its
    // DHCP client) comes back once, with that record.
    const bool journaled = std::any_of(removed.begin(), removed.end(),
                                       [&](const RouteRow& r) { return sameRouteFields(r, row); });
    if (!journaled && !journal.recordRemovedRoute(row)) {
        LogLine(QStringLiteral("cannot journal %1, so it stays: %2")
                    .arg(platform::DescribeRoute(row), journal.writeError()));
        return;
    }
    const RouteStatus status = m_parts.table.deleteRow(row);
    if (status != RouteStatus::Ok) {
        // Withdraws only the record made just above, as the route was not taken away by this call.
        // A record that was there before belongs to an earlier removal and must stay.
        if (!journaled)
            journal.forgetRemovedRoute(row);
        return;
    }
    // A route the journal already held stays out of m_taken. Listed there, the window's own record
    // would look like ours to lockApplied(), and the lock would be lifted.
    if (!journaled)
        m_taken << row;
    const QString what = platform::DescribeRoute(row);
    LogLine(QStringLiteral("took away a route past the lock: ") + what);
    // Runs with the journal lock held, so the observer must not call update().
    if (m_takenObserver)
        m_takenObserver(what);
}

void LockHold::takeIpv6(const Ipv6Route& route)
{
    NetworkJournal& journal = m_parts.journal;
    const auto& removed = journal.removedIpv6Routes();
    const bool journaled = std::any_of(removed.begin(), removed.end(),
                                       [&](const Ipv6Route& r) { return SameIpv6Route(r, route); });
    if (!journaled && !journal.recordRemovedIpv6Route(route)) {
        LogLine(QStringLiteral("cannot journal %1, so it stays: %2")
                    .arg(platform::DescribeRoute(route), journal.writeError()));
        return;
    }
    const RouteStatus status = m_parts.table.deleteIpv6Route(route);
    if (status != RouteStatus::Ok) {
        if (!journaled)
            journal.forgetRemovedIpv6Route(route);
        return;
    }
    if (!journaled) {
        m_taken6 << route;
        // Only IPv6 needs this mark: release() restores an IPv4 route the same way whenever it was
        // taken.
        if (m_machinesOwn)
            m_machine6 << route;
    }
    const QString what = platform::DescribeRoute(route);
    LogLine(QStringLiteral("took away a route past the lock: ") + what);
    if (m_takenObserver)
        m_takenObserver(what);
}

// Builds the whole rule set anew each time and compares it with the one last applied, so only a
// difference reaches the journal and the filter.
void LockHold::followFirewall()
{
    if (!m_parts.firewall)
        return;
    platform::LockRules rules;
    const QList<quint32> tunnels = tunnelInterfaces();
    // A /32 the service made through an ordinary link is let out by address. One through a tunnel
    // is left out, since the tunnel is let out by its interface name.
    for (const RouteRow& r : m_parts.journal.addedRoutes())
        if (r.mask == kHostMask && !tunnels.contains(r.ifIndex))
            rules.ipv4Hosts << r.destination;
    // Sorted and freed of duplicates, so that the same hosts journaled in another order equal
    // m_rules and cause no new apply().
    std::sort(rules.ipv4Hosts.begin(), rules.ipv4Hosts.end());
    rules.ipv4Hosts.erase(std::unique(rules.ipv4Hosts.begin(), rules.ipv4Hosts.end()),
                          rules.ipv4Hosts.end());
    if (const auto adapters = m_parts.adapters.listAdapters()) {
        // The tunnels that still exist.
        for (const platform::AdapterInfo& a : *adapters)
            if (tunnels.contains(a.index) && platform::IsInterfaceName(a.name))
                rules.tunnelInterfaces << a.name;
    }
    rules.tunnelInterfaces.sort();
    // Before the first apply() m_rules holds no value and equals nothing, so even an empty rule
    // set is applied then.
    if (m_rules == rules)
        return;
    if (!m_parts.journal.recordLockFirewall()) {
        LogLine(QStringLiteral("cannot journal the lock's packet filter, so it is not applied: ") +
                m_parts.journal.writeError());
        return;
    }
    if (!m_parts.firewall->apply(rules)) {
        const QString problem = m_parts.firewall->lastError();
        if (problem != m_firewallProblem)
            LogLine(QStringLiteral("the lock's packet filter cannot be applied: ") + problem);
        // m_rules keeps the last set that went in, so the next update() sees a difference and
        // tries again.
        m_firewallProblem = problem;
        return;
    }
    m_firewallProblem.clear();
    m_rules = rules;
    LogLine(QStringLiteral("the lock's packet filter lets out %1 hosts%2")
                .arg(rules.ipv4Hosts.size())
                .arg(rules.tunnelInterfaces.isEmpty()
                         ? QString()
                         : QStringLiteral(" and the tunnels ") +
                               rules.tunnelInterfaces.join(QLatin1Char(' '))));
}

bool LockHold::interfaceExists(quint32 index) const
{
    const auto adapters = m_parts.adapters.listAdapters();
    if (!adapters)
        return true; // cannot tell: try
    return std::any_of(adapters->begin(), adapters->end(),
                       [index](const platform::AdapterInfo& a) { return a.index == index; });
}

void LockHold::release()
{
    m_parts.watch.stop();
    NetworkJournal& journal = m_parts.journal;
    // Put back what was taken, unless the journal was played back meanwhile.
    for (const RouteRow& row : std::as_const(m_taken)) {
        // Looked up again for each route, because the turns before it may have dropped records.
        const auto& removed = journal.removedRoutes();
        if (std::none_of(removed.begin(), removed.end(),
                         [&](const RouteRow& r) { return sameRouteFields(r, row); }))
            continue;
        if (!interfaceExists(row.ifIndex)) {
            LogLine(QStringLiteral("not put back, its interface has gone: ") +
                    platform::DescribeRoute(row));
            journal.forgetRemovedRoute(row);
            continue;
        }
        const RouteStatus status = m_parts.table.restoreRow(row);
        // Exists means the route is already back, and NoInterface that its link went after the
        // check above; neither leaves anything to do. With another status the record stays, for a
        // later playback.
        if (status == RouteStatus::Ok || status == RouteStatus::Exists ||
            status == RouteStatus::NoInterface)
            journal.forgetRemovedRoute(row);
        else
            LogLine(QStringLiteral("cannot put back %1; it stays journaled")
                        .arg(platform::DescribeRoute(row)));
    }
    m_taken.clear();
    for (const Ipv6Route& route : std::as_const(m_taken6)) {
        const auto& removed = journal.removedIpv6Routes();
        if (std::none_of(removed.begin(), removed.end(),
                         [&](const Ipv6Route& r) { return SameIpv6Route(r, route); }))
            continue;
        if (!interfaceExists(route.ifIndex)) {
            LogLine(QStringLiteral("not put back, its interface has gone: ") +
                    platform::DescribeRoute(route));
            journal.forgetRemovedIpv6Route(route);
            continue;
        }
        const bool machinesOwn =
            std::any_of(m_machine6.begin(), m_machine6.end(),
                        [&](const Ipv6Route& r) { return SameIpv6Route(r, route); });
        if (route.fromRouterAdvertisement && !machinesOwn) {
            // Put back by hand it would never expire (and would join a route of the same
            // metric as one more next hop); the router's next advertisement brings it back.
            LogLine(QStringLiteral("left to the next router advertisement: ") +
                    platform::DescribeRoute(route));
            journal.forgetRemovedIpv6Route(route);
            continue;
        }
        const RouteStatus status = m_parts.table.restoreIpv6Route(route);
        if (status == RouteStatus::Ok || status == RouteStatus::Exists ||
            status == RouteStatus::NoInterface)
            journal.forgetRemovedIpv6Route(route);
        else
            LogLine(QStringLiteral("cannot put back %1; it stays journaled")
                        .arg(platform::DescribeRoute(route)));
    }
    m_taken6.clear();
    m_machine6.clear();
    // The record is asked too, because it is written before apply(): if that failed, m_rules may
    // hold no value. When removal fails, the record and m_rules are both kept.
    if (m_parts.firewall && (m_rules || journal.lockFirewallRecorded())) {
        if (m_parts.firewall->remove()) {
            journal.forgetLockFirewall();
            m_rules.reset();
        } else {
            LogLine(QStringLiteral("the lock's packet filter cannot be removed: ") +
                    m_parts.firewall->lastError());
        }
    }
    LogLine(QStringLiteral("the lock is lifted"));
}

} // namespace lumvex::helper
