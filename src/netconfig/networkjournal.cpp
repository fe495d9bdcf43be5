/*
 * Keeps the list of outstanding network changes in memory and on disk in step, and uses it to put
 * the machine back. The constructor loads what an earlier run left; playBack() hands that to
 * JournalPlayback and then empties the record. Each record or forget call edits m_record first,
 * then passes a JournalChange describing the same edit to persist(), which appends it as a line or
 * falls back to save() for a whole write. The order matters because save() serializes m_record as
 * it stands. m_leftover, m_damaged and m_recordOnDisk carry the state of the file between these
 * steps.
 */
#include "netconfig/networkjournal.h"

#include "netconfig/journalplayback.h"

#include <algorithm>

namespace lumvex {

using platform::Ipv6Route;
using platform::RouteRow;

namespace {

// Metric and interface count as part of the identity: two routes through the same next hop with
// metrics 100 and 200 are separate entries, and forgetting one leaves the other.
bool sameIpv6(const Ipv6Route& a, const Ipv6Route& b)
{
    return a.destination == b.destination && a.prefixLength == b.prefixLength &&
           a.nextHop == b.nextHop && a.ifIndex == b.ifIndex && a.metric == b.metric;
}

// The emptied record field also marks the entry as not yet settled: settleAddedRoute() looks for
// exactly that.
RouteRow deletionRequest(const RouteRow& row)
{
    RouteRow request = row;
    request.type = 0;
    request.protocol = 0;
    request.record.clear();
    return request;
}

JournalChange changeOf(JournalChange::Kind kind)
{
    JournalChange change;
    change.kind = kind;
    return change;
}

} // namespace

NetworkJournal::NetworkJournal(platform::JournalStore* store) : m_store(store)
{
    // Both early returns leave m_owner false, so nothing is read, save() and persist() succeed
    // without writing, and playBack() stops at its first checks.
    if (!m_store)
        return;
    m_owner = m_store->acquire();
    if (!m_owner)
        return;
    const auto bytes = m_store->read();
    // Bytes that parse give a leftover record, and bytes that do not parse give a damaged one. No
    // bytes means no record, unless the store says the read failed, which is treated as damage so
    // that an unread record is not taken for an absent one.
    if (bytes) {
        m_leftover = true;
        const auto file = ParseJournalFile(*bytes);
        m_damaged = !file;
        if (file)
            m_record = file->record;
        // A file with three appended lines, or with a torn end, is rewritten below. One with
        // neither is left as it is, and m_baseBytes stays 0, so the next change goes through a
        // whole write.
        m_compact = file && (file->changes > 0 || file->torn);
    } else if (m_store->readFailed()) {
        m_leftover = true;
        m_damaged = true;
    }
    // A snapshot belongs to the record beside it; without one it is stale.
    m_recordOnDisk = m_leftover;
    if (!m_leftover)
        m_store->removeSnapshot();
    // A record with appended lines is written whole once (a torn last line goes with it);
    // one that is empty once its lines are applied is removed.
    if (m_compact) {
        const QByteArray whole = m_record.serialize();
        // If this write fails, m_baseBytes stays 0 and persist() will not append to the old file.
        if (m_store->write(whole))
            m_baseBytes = whole.size();
    }
    m_compact = false;
}

// Brings the disk to the state of m_record: a whole write when something is outstanding, removal
// of the file when nothing is. Returns true without touching anything when there is no store or it
// is not owned.
bool NetworkJournal::save()
{
    if (!m_store || !m_owner)
        return true;
    if (m_damaged) {
        // Never overwrite a record nobody has looked at.
        m_store->setAside();
        m_damaged = false;
    }
    // The machine is as it was before this program while no record is on disk (every
    // change is recorded before it is made): the only moment for the snapshot. One that
    // cannot be written is not tried again later, when the machine may carry changes.
    if (!isEmpty() && !m_recordOnDisk && m_snapshotSource)
        m_store->writeSnapshot(m_snapshotSource().serialize());
    const QByteArray whole = isEmpty() ? QByteArray() : m_record.serialize();
    // After a removal the base size is 0 and m_recordOnDisk is false, so the next change is again
    // treated as a first one, with a new snapshot.
    const bool written = isEmpty() ? m_store->remove() : m_store->write(whole);
    if (written) {
        m_baseBytes = whole.size();
        m_appendedBytes = 0;
        m_recordOnDisk = !isEmpty();
        // The snapshot goes after the record. In the other order, a run that died in between would
        // leave a record with no snapshot to fall back on.
        if (!m_recordOnDisk)
            m_store->removeSnapshot();
    }
    // The sizes and m_recordOnDisk keep their old values on failure. The substitute text keeps
    // writeError() from being empty, which would read as success.
    if (!written) {
        m_writeError = m_store->lastError();
        if (m_writeError.isEmpty())
            m_writeError = QStringLiteral("the journal cannot be written");
        return false;
    }
    m_writeError.clear();
    if (m_observer)
        m_observer();
    return true;
}

// The size limit is the larger of the base size and 65,536 bytes. With a base of 10,000 bytes,
// appending goes on until more than 65,536 bytes have been added; with a base of 200,000, until
// more than 200,000. The check comes before the append, so the last line may pass the limit.
bool NetworkJournal::persist(const JournalChange& change)
{
    if (!m_store || !m_owner)
        return true;
    // Written whole: the first change (and its snapshot), the last one (the record goes),
    // after damage, and when the appended lines have outgrown the record, which keeps the
    // cost of a change constant on average.
    // A record this object did not write whole (a leftover) may not end in a newline.
    if (m_damaged || !m_recordOnDisk || m_baseBytes == 0 || isEmpty() ||
        m_appendedBytes > std::max<qsizetype>(m_baseBytes, 64 * 1024))
        return save();
    const QByteArray line = change.encode();
    if (!m_store->append(line))
        return save(); // a store that cannot append, or a failed append: try it whole
    // Counted only after a successful append; the fallback to save() sets the count to 0 itself.
    m_appendedBytes += line.size();
    m_writeError.clear();
    if (m_observer)
        m_observer();
    return true;
}

// The entry must be in the list before persist() runs, since a whole write serializes the list.
// Nothing else is appended in between, so removeLast() takes back this very entry.
template <typename T>
bool NetworkJournal::recordIn(QList<T>& list, const T& entry, const JournalChange& change)
{
    list.append(entry);
    if (persist(change))
        return true;
    list.removeLast();
    ++m_writeFailures;
    return false;
}

// The checks run from the least usable state to the most: no store, store not owned, damaged
// record, nothing left over. Only then is the record undone. m_leftover is cleared on the way, so
// a second call reports Nothing unless playBackRecorded() sets it again.
PlaybackReport NetworkJournal::playBack(platform::RouteTable& routes, platform::DnsConfig& dns,
                                        platform::LockFirewall* firewall)
{
    PlaybackReport report;
    if (!m_store) {
        report.status = PlaybackReport::Status::Disabled;
        return report;
    }
    if (!m_owner) {
        report.status = m_store->heldElsewhere() ? PlaybackReport::Status::Busy
                                                 : PlaybackReport::Status::Unavailable;
        return report;
    }
    if (m_damaged) {
        report.status = PlaybackReport::Status::Damaged;
        report.damagedCopy = m_store->setAside();
        m_damaged = false;
        m_leftover = false;
        // The machine as it was before the first change, from the simpler record.
        if (const auto bytes = m_store->readSnapshot()) {
            // An empty failure list still counts as a snapshot put back. When there is no result
            // at all, fromSnapshot is not set and the report says that nothing was changed.
            if (auto failures = JournalPlayback(routes, dns, firewall).putBackSnapshot(*bytes)) {
                report.failures = std::move(*failures);
                report.fromSnapshot = true;
            }
        }
        m_store->removeSnapshot();
        // With no record on disk any more, the next recorded change is written whole and takes a
        // fresh snapshot.
        m_recordOnDisk = false;
        return report;
    }
    if (!m_leftover) {
        report.status = PlaybackReport::Status::Nothing;
        return report;
    }
    m_leftover = false;

    report.failures = JournalPlayback(routes, dns, firewall).undo(m_record);
    report.status = report.failures.isEmpty() ? PlaybackReport::Status::Restored
                                              : PlaybackReport::Status::Incomplete;
    // Cleared whatever undo() returned, so routes or settings that failed are listed in the report
    // but are no longer in the journal. With the record empty, save() removes the file and then
    // the snapshot.
    m_record.clear();
    save();
    return report;
}

PlaybackReport NetworkJournal::playBackRecorded(platform::RouteTable& routes,
                                                platform::DnsConfig& dns,
                                                platform::LockFirewall* firewall)
{
    // Changes made by this run are not leftovers, and playBack() would answer Nothing for them.
    // Setting the flag sends them down the same path.
    if (!isEmpty())
        m_leftover = true;
    return playBack(routes, dns, firewall);
}

// Safe to repeat: when the flag is already recorded nothing is written. It undoes its own edit on
// failure because recordIn() works on lists only.
bool NetworkJournal::recordLockFirewall()
{
    if (m_record.lockFirewall)
        return true;
    m_record.lockFirewall = true;
    JournalChange change = changeOf(JournalChange::Kind::Firewall);
    change.on = true;
    if (persist(change))
        return true;
    m_record.lockFirewall = false;
    ++m_writeFailures;
    return false;
}

// Like the other forget calls, it drops the entry from memory first and does not use the result of
// persist(). A failed write shows in writeError() but not in writeFailures().
void NetworkJournal::forgetLockFirewall()
{
    if (!m_record.lockFirewall)
        return;
    m_record.lockFirewall = false;
    persist(changeOf(JournalChange::Kind::Firewall));
}

bool NetworkJournal::recordAddedRoute(const RouteRow& row)
{
    JournalChange change = changeOf(JournalChange::Kind::Add);
    change.entries.added << deletionRequest(row);
    return recordIn(m_record.added, change.entries.added.first(), change);
}

// Fills in the first matching entry that has no record yet, so a route recorded twice is settled
// by two calls. When no entry matches, nothing is written.
void NetworkJournal::settleAddedRoute(const RouteRow& row, const QByteArray& record)
{
    const RouteRow request = deletionRequest(row);
    for (RouteRow& r : m_record.added) {
        if (r.record.isEmpty() && platform::SameRoute(r, request)) {
            r.record = record;
            JournalChange change = changeOf(JournalChange::Kind::Settle);
            change.entries.added << r;
            persist(change); // when it fails the record without it undoes the route by its fields
            return;
        }
    }
}

// Removes one matching entry per call. Type and protocol are zeroed because the stored entries
// have them so; unlike in deletionRequest(), the row's own record is kept.
void NetworkJournal::forgetAddedRoute(const RouteRow& row)
{
    RouteRow request = row;
    request.type = 0;
    request.protocol = 0;
    const auto it =
        std::find_if(m_record.added.begin(), m_record.added.end(),
                     [&](const RouteRow& r) { return platform::SameRoute(r, request); });
    if (it == m_record.added.end())
        return;
    m_record.added.erase(it);
    JournalChange change = changeOf(JournalChange::Kind::Forget);
    change.entries.added << request;
    persist(change);
}

// One line covers every route removed: three routes to the same destination cost one ForgetTo
// line, and no match costs none.
void NetworkJournal::forgetAddedRoutesTo(quint32 destination)
{
    if (!m_record.added.removeIf(
            [destination](const RouteRow& r) { return r.destination == destination; }))
        return;
    JournalChange change = changeOf(JournalChange::Kind::ForgetTo);
    change.destination = destination;
    persist(change);
}

// Stored unreduced, unlike an added route, because it has to be created again with its attributes
// and not just found and deleted.
bool NetworkJournal::recordRemovedRoute(const RouteRow& row)
{
    JournalChange change = changeOf(JournalChange::Kind::Add);
    change.entries.removed << row;
    return recordIn(m_record.removed, row, change);
}

void NetworkJournal::forgetRemovedRoute(const RouteRow& row)
{
    const auto it = std::find_if(m_record.removed.begin(), m_record.removed.end(),
                                 [&](const RouteRow& r) { return platform::SameRoute(r, row); });
    if (it == m_record.removed.end())
        return;
    m_record.removed.erase(it);
    JournalChange change = changeOf(JournalChange::Kind::Forget);
    change.entries.removed << row;
    persist(change);
}

void NetworkJournal::forgetRemovedRoutes()
{
    // Without this check an empty record would reach save() and touch the store for nothing.
    if (m_record.removed.isEmpty())
        return;
    m_record.removed.clear();
    persist(changeOf(JournalChange::Kind::ClearRemoved));
}

bool NetworkJournal::recordRemovedIpv6Route(const Ipv6Route& route)
{
    JournalChange change = changeOf(JournalChange::Kind::Add);
    change.entries.removedIpv6 << route;
    return recordIn(m_record.removedIpv6, route, change);
}

void NetworkJournal::forgetRemovedIpv6Route(const Ipv6Route& route)
{
    const auto it = std::find_if(m_record.removedIpv6.begin(), m_record.removedIpv6.end(),
                                 [&](const Ipv6Route& r) { return sameIpv6(r, route); });
    if (it == m_record.removedIpv6.end())
        return;
    m_record.removedIpv6.erase(it);
    JournalChange change = changeOf(JournalChange::Kind::Forget);
    change.entries.removedIpv6 << route;
    persist(change);
}

bool NetworkJournal::hasDnsState(const QString& adapter) const
{
    return std::any_of(m_record.dns.begin(), m_record.dns.end(),
                       [&](const JournalRecord::DnsState& d) { return d.adapter == adapter; });
}

// Does not look for an earlier entry. To keep only the first state of an adapter, ask
// hasDnsState() before calling; a second entry would be stored behind the first, and dnsState()
// returns the first.
bool NetworkJournal::recordDnsState(const QString& adapter, const QByteArray& state)
{
    JournalChange change = changeOf(JournalChange::Kind::Add);
    change.entries.dns << JournalRecord::DnsState{adapter, state};
    return recordIn(m_record.dns, change.entries.dns.first(), change);
}

// Removes every entry of the adapter. The line carries an empty state, since entries are matched
// by adapter name alone.
void NetworkJournal::forgetDnsState(const QString& adapter)
{
    if (m_record.dns.removeIf(
            [&](const JournalRecord::DnsState& d) { return d.adapter == adapter; })) {
        JournalChange change = changeOf(JournalChange::Kind::Forget);
        change.entries.dns << JournalRecord::DnsState{adapter, {}};
        persist(change);
    }
}

QStringList NetworkJournal::dnsAdapters() const
{
    QStringList out;
    for (const JournalRecord::DnsState& d : m_record.dns)
        out << d.adapter;
    return out;
}

// An empty result can mean no entry or an entry with an empty state; hasDnsState() tells them
// apart.
QByteArray NetworkJournal::dnsState(const QString& adapter) const
{
    for (const JournalRecord::DnsState& d : m_record.dns)
        if (d.adapter == adapter)
            return d.state;
    return {};
}

void NetworkJournal::forgetDnsStates()
{
    if (m_record.dns.isEmpty())
        return;
    m_record.dns.clear();
    persist(changeOf(JournalChange::Kind::ClearDns));
}

// The journal lives only for this call and has no snapshot source or observer, as no new change is
// recorded here.
PlaybackReport RestoreNetworkFromJournal(platform::JournalStore& store,
                                         platform::RouteTable& routes, platform::DnsConfig& dns,
                                         platform::LockFirewall* firewall)
{
    NetworkJournal journal(&store);
    return journal.playBack(routes, dns, firewall);
}

} // namespace lumvex
