#pragma once

#include "netconfig/journalchange.h"
#include "netconfig/journalrecord.h"
#include "netconfig/machinesnapshot.h"
#include "netconfig/playbackreport.h"
#include "platform/dnsconfig.h"
#include "platform/journalstore.h"
#include "platform/lockfirewall.h"
#include "platform/routetable.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace lumvex {

// A record, kept on disk, of the network changes this program has made and not yet
// undone, so that a run that dies (crash, kill, power loss) does not leave the machine
// without its default routes or on another DNS server.
//
// Every change is recorded before it is made and forgotten once it is undone; a change
// that fails is forgotten at once. The first change writes the record whole (atomically,
// through the store); each further one is appended to it as one line and synced, so a
// change costs the same however long the record is. The record is written whole again
// (compacted) when it is opened with appended lines and when the appended lines outgrow
// it; when nothing is outstanding it is removed. The store is
// acquired for the life of the object, so only one running instance journals and plays
// back at a time.
//
// At start-up, before any change, the owner calls playBack(): a record left over by a
// run that did not end cleanly is put back (routes it added are deleted, routes it
// removed are put back exactly, DNS states are restored) and then removed. A record that
// cannot be read is set aside and reported; then only the snapshot written beside it at
// the first change (the machine's default routes and DNS before it) is put back, which is
// no guess. Without a snapshot nothing is touched.
class NetworkJournal
{
public:
    // The machine folder of the settings store, where the Linux store keeps the record.
    static inline const QString kDefaultDirectory = QStringLiteral("/var/lib/lumvex");

    // A null store turns journaling off (the simulated network needs none).
    explicit NetworkJournal(platform::JournalStore* store);
    NetworkJournal(const NetworkJournal&) = delete;
    NetworkJournal& operator=(const NetworkJournal&) = delete;

    bool enabled() const { return m_store != nullptr; }
    // True when this object owns the store and therefore writes the record.
    bool owner() const { return m_owner; }

    // `firewall` removes the lock's packet filter when the record says it is applied (and
    // after a damaged record); without one it is left alone.
    PlaybackReport playBack(platform::RouteTable& routes, platform::DnsConfig& dns,
                            platform::LockFirewall* firewall = nullptr);
    // Puts back every change recorded and not yet undone, left over or made since (the
    // network service does so when its client goes away).
    PlaybackReport playBackRecorded(platform::RouteTable& routes, platform::DnsConfig& dns,
                                    platform::LockFirewall* firewall = nullptr);

    // The record* calls return false when the record could not be written (a full disk,
    // a folder gone read-only): the change must then not be made, and writeError() says
    // why. The entry is not kept. Without a store, or without owning it, they do nothing
    // and return true.

    // Routes this program adds. Recorded as a deletion request (type and protocol 0).
    bool recordAddedRoute(const platform::RouteRow& row);
    // Once the route is made: the record of exactly that route as the table reads it, so
    // that undoing it deletes that route and no other with the same fields.
    void settleAddedRoute(const platform::RouteRow& row, const QByteArray& record);
    void forgetAddedRoute(const platform::RouteRow& row);
    void forgetAddedRoutesTo(quint32 destination);
    // Routes of the machine this program removes, as read from the table.
    bool recordRemovedRoute(const platform::RouteRow& row);
    void forgetRemovedRoute(const platform::RouteRow& row);
    void forgetRemovedRoutes();
    bool recordRemovedIpv6Route(const platform::Ipv6Route& route);
    void forgetRemovedIpv6Route(const platform::Ipv6Route& route);
    // The lock's packet filter: recorded before it is applied, forgotten once removed.
    bool recordLockFirewall();
    void forgetLockFirewall();
    bool lockFirewallRecorded() const { return m_record.lockFirewall; }
    // DNS configuration of an adapter before this program first changed it.
    bool hasDnsState(const QString& adapter) const;
    bool recordDnsState(const QString& adapter, const QByteArray& state);
    void forgetDnsState(const QString& adapter);
    void forgetDnsStates();
    // Why the last write of the record failed; empty when it succeeded.
    QString writeError() const { return m_writeError; }
    // How many record* calls have failed so far (a caller compares it around a change).
    int writeFailures() const { return m_writeFailures; }

    // What is recorded: added routes as deletion requests, removed routes as read.
    const QList<platform::RouteRow>& addedRoutes() const { return m_record.added; }
    const QList<platform::RouteRow>& removedRoutes() const { return m_record.removed; }
    const QList<platform::Ipv6Route>& removedIpv6Routes() const { return m_record.removedIpv6; }
    QStringList dnsAdapters() const;
    QByteArray dnsState(const QString& adapter) const;

    bool isEmpty() const { return m_record.isEmpty(); }
    // Where the snapshot of the machine comes from (see MachineSnapshot): taken and
    // written beside the record when the first change is recorded, removed with it. A
    // damaged record is then set aside and the snapshot put back. Unset: no snapshot.
    void setSnapshotSource(std::function<MachineSnapshot()> source)
    {
        m_snapshotSource = std::move(source);
    }
    // Called after each update of the file has reached the disk.
    void setWriteObserver(std::function<void()> observer) { m_observer = std::move(observer); }

private:
    bool save();
    // Makes `change`, already applied to m_record, durable: appended to the record on
    // disk, or the whole record written where appending does not do.
    bool persist(const JournalChange& change);
    // Appends through `list` and saves; takes the entry back when the save failed.
    template <typename T>
    bool recordIn(QList<T>& list, const T& entry, const JournalChange& change);

    platform::JournalStore* m_store;
    bool m_owner = false;
    bool m_leftover = false;
    bool m_damaged = false;
    JournalRecord m_record;
    std::function<void()> m_observer;
    std::function<MachineSnapshot()> m_snapshotSource;
    bool m_recordOnDisk = false; // the last write left a record (or one was found)
    bool m_compact = false;
    qsizetype m_baseBytes = 0;     // size of the record last written whole
    qsizetype m_appendedBytes = 0; // change lines appended since
    QString m_writeError;
    int m_writeFailures = 0;
};

// Plays back the journal of `store` (see NetworkJournal::playBack) and releases it. For
// `lumvex --restore-network`; the program itself keeps its journal for the whole run.
PlaybackReport RestoreNetworkFromJournal(platform::JournalStore& store,
                                         platform::RouteTable& routes, platform::DnsConfig& dns,
                                         platform::LockFirewall* firewall = nullptr);

} // namespace lumvex
