/*
 * Answers the bus calls that change routes and DNS, and undoes a client's changes when it leaves.
 * A bus method packs its arguments into a closure for serve(), which delays the reply and passes
 * the closure to the dispatcher. The closure checks the arguments, runs the operation and returns
 * an Outcome with the values or an error, and a line for the log. Signals lead back here: an
 * answered change to followLock(), a departed owner to playBackFor(). The closures run with the
 * journal lock held, so they must neither take it nor update the lock hold directly.
 */
#include "helper/networkservice.h"

#include "helper/dialerthread.h"
#include "helper/dialnews.h"
#include "helper/servicelog.h"
#include "networkserviceadaptor.h"
#include "platform/service/serviceprotocol.h"

#include <QMutexLocker>
#include <algorithm>
#include <utility>

namespace lumvex::helper {

using platform::RouteStatus;
namespace ns = netservice;

namespace {

// Nothing and Disabled give the same answer. There is no default label, so a compiler that checks
// enum switches can point out a status added later.
ns::PlaybackStatus wireStatus(PlaybackReport::Status status)
{
    using S = PlaybackReport::Status;
    switch (status) {
    case S::Restored:
        return ns::PlaybackStatus::Restored;
    case S::Incomplete:
        return ns::PlaybackStatus::Incomplete;
    case S::Damaged:
        return ns::PlaybackStatus::Damaged;
    case S::Busy:
        return ns::PlaybackStatus::Busy;
    case S::Unavailable:
        return ns::PlaybackStatus::Unavailable;
    case S::Nothing:
    case S::Disabled:
        break;
    }
    return ns::PlaybackStatus::Nothing;
}

// Appends only the parts that apply. Two failures a and b, for example, add "; not put back: a; b"
// after the status name.
QString describePlayback(const PlaybackReport& report)
{
    QString text = ns::PlaybackStatusName(wireStatus(report.status));
    if (!report.failures.isEmpty())
        text += QStringLiteral("; not put back: ") + report.failures.join(QStringLiteral("; "));
    if (!report.damagedCopy.isEmpty())
        text += QStringLiteral("; damaged journal kept in ") + report.damagedCopy;
    if (report.fromSnapshot)
        text += QStringLiteral("; the snapshot from before the first change was put back");
    return text;
}

// A route without a gateway shows a dash: interface 3 with metric 100 gives "::/0 via - if 3
// metric 100".
QString describeIpv6(const platform::Ipv6Route& r)
{
    return QStringLiteral("::/0 via %1 if %2 metric %3")
        .arg(r.nextHop.isEmpty() ? QStringLiteral("-") : r.nextHop)
        .arg(r.ifIndex)
        .arg(r.metric);
}

} // namespace

// A missing interface has its own error name, so a caller can tell it from an argument that is
// wrong in itself.
QString ErrorNameOf(const ArgumentError& error)
{
    return error.kind == ArgumentError::Kind::NoSuchInterface ? ns::kErrorNoSuchInterface
                                                              : ns::kErrorInvalidArgument;
}

// The closure given to m_idle reports a dial in progress or a journal that still holds changes. It
// takes the journal lock through journalEmpty(), so it must not be asked while this thread holds
// that lock.
NetworkService::NetworkService(QDBusConnection bus, Parts parts, std::chrono::milliseconds idleExit,
                               QObject* parent)
    : QObject(parent), m_parts(parts), m_clients(bus),
      m_idle(
          m_clients, [this] { return m_holdings.activeDial != 0 || !journalEmpty(); }, idleExit),
      m_calls({bus, NetworkServiceAdaptor::staticMetaObject, parts.authorizer, m_clients,
               m_holdings, m_idle, parts.journal, parts.journalLock, parts.dialer}),
      m_news(bus, parts.dialer)
{
    // Not a leak: as a child of this object the adaptor is deleted with it, and being a child is
    // also how Qt finds it when the object is registered with ExportAdaptors.
    new NetworkServiceAdaptor(this);
    connect(&m_news, &DialNews::entryDone, this,
            [this](quint32, const QString& entryName) { entryDone(entryName); });
    connect(&m_news, &DialNews::activeDialSeen, this, [this](quint32 handle) {
        // Stores the new handle and compares the old one in a single step, so a repeated notice of
        // the same dial does not bother the idle watch.
        if (std::exchange(m_holdings.activeDial, handle) != handle)
            m_idle.update();
    });
    connect(&m_idle, &IdleWatch::idleExpired, this, &NetworkService::finished);
    connect(&m_clients, &ClientTracker::clientGone, this, &NetworkService::clientGone);
    connect(&m_calls, &CallDispatcher::ownerLeft, this, &NetworkService::playBackFor);
    connect(&m_calls, &CallDispatcher::changeAnswered, this, &NetworkService::followLock);
}

void NetworkService::followLock()
{
    m_parts.lockHold.update();
}

// Undoes what an earlier run left behind. main() calls it before the event loop runs, so the
// playback comes ahead of the clients' changes. Without ownership of the journal the playback is
// skipped, but the lock hold and the idle watch are still brought up to date.
void NetworkService::start()
{
    NetworkJournal& journal = m_parts.journal;
    if (!journal.owner()) {
        LogLine(QStringLiteral("the journal cannot be opened; no change will be made"));
    } else {
        QMutexLocker locked(&m_parts.journalLock);
        // Goes to the plain table and DNS configuration, not the journaling ones, so that undoing
        // a change is not itself journaled as a change.
        const PlaybackReport report =
            journal.playBack(m_parts.table, m_parts.rawDns, m_parts.firewall);
        // The packet filter is ours by its name: one without a record goes too.
        if (m_parts.firewall && !journal.lockFirewallRecorded() && !m_parts.firewall->remove())
            LogLine(QStringLiteral("the lock's packet filter cannot be removed: ") +
                    m_parts.firewall->lastError());
        // Must come before followLock() below, which takes the same lock on this thread and would
        // otherwise wait for itself.
        locked.unlock();
        if (report.status != PlaybackReport::Status::Nothing) {
            LogLine(QStringLiteral("journal left by an earlier run played back: ") +
                    describePlayback(report));
            // Kept for the first PlayBack call that finds the journal empty, so that a client
            // still learns what was put back before it connected.
            m_startReport = report;
        }
    }
    followLock();
    m_idle.update();
}

// Read anew for each check, because links come and go between calls. If the adapters cannot be
// listed the result is empty, just as on a machine without any.
KnownInterfaces NetworkService::interfaces()
{
    KnownInterfaces known;
    if (const auto adapters = m_parts.adapters.listAdapters())
        for (const platform::AdapterInfo& a : *adapters)
            known.namesByIndex.insert(a.index, a.name);
    return known;
}

bool NetworkService::journalEmpty()
{
    const QMutexLocker locked(&m_parts.journalLock);
    return m_parts.journal.isEmpty();
}

void NetworkService::serve(const QString& method, Kind kind, Work work, const QString& action)
{
    // Tells Qt not to send the bus method's return value. The {} or false those methods return
    // therefore never reaches the caller; the reply is made later from the Outcome. message() is
    // valid only during the call, so it is handed over here and not read in the work.
    setDelayedReply(true);
    m_calls.dispatch(message(), method, kind, std::move(work), action);
}

void NetworkService::serveDial(const QString& method, Kind kind, Work work)
{
    serve(method, kind, std::move(work), ns::kDialAction);
}

// Serves creation, deletion and restoring alike; `operation` names the method to run on the
// journaling table. Its status goes to the caller as a plain value, so a route the table refuses
// is an answer and not a bus error. Bus errors are kept for bad arguments and for a journal that
// cannot be written.
NetworkService::Outcome
NetworkService::route(const RouteArguments& args,
                      RouteStatus (platform::RouteTable::*operation)(const platform::RouteRow&))
{
    // Only a deletion, or putting back a route of the machine without interface (an
    // unreachable one) that the journal holds, may name no interface.
    const auto& removed = m_parts.journal.removedRoutes();
    const bool journaledWithout =
        operation == &platform::RouteTable::restoreRow &&
        std::any_of(removed.begin(), removed.end(),
                    [](const platform::RouteRow& r) { return r.ifIndex == 0; });
    const RouteUse use = operation == &platform::RouteTable::deleteRow || journaledWithout
                             ? RouteUse::Delete
                             : RouteUse::Make;
    const auto checked = CheckRoute(args, interfaces(), use);
    if (const auto* error = std::get_if<ArgumentError>(&checked))
        return {{}, ErrorNameOf(*error), error->text, {}};
    const platform::RouteRow& row = std::get<platform::RouteRow>(checked);
    // Taken before the operation, because the returned status alone does not tell a failed journal
    // write from a refusal by the table.
    const int failures = m_parts.journal.writeFailures();
    const RouteStatus status = (m_parts.routes.*operation)(row);
    if (auto refused = unjournaled(failures))
        return *refused;
    const QString name = ns::RouteStatusName(status);
    return {{name}, {}, {}, platform::DescribeRoute(row) + QStringLiteral(": ") + name};
}

// Takes the same steps as route(), for ::/0 only. It needs no RouteUse, since the bus methods here
// only delete or restore such a route.
NetworkService::Outcome NetworkService::ipv6Route(
    const Ipv6DefaultRouteArguments& args,
    RouteStatus (platform::RouteTable::*operation)(const platform::Ipv6Route&))
{
    const auto checked = CheckIpv6DefaultRoute(args, interfaces());
    if (const auto* error = std::get_if<ArgumentError>(&checked))
        return {{}, ErrorNameOf(*error), error->text, {}};
    const platform::Ipv6Route& route = std::get<platform::Ipv6Route>(checked);
    const int failures = m_parts.journal.writeFailures();
    const RouteStatus status = (m_parts.routes.*operation)(route);
    if (auto refused = unjournaled(failures))
        return *refused;
    const QString name = ns::RouteStatusName(status);
    return {{name}, {}, {}, describeIpv6(route) + QStringLiteral(": ") + name};
}

// Compares the journal's failure count with the one read before an operation. With 2 before and 3
// after, the caller gets the journal error in place of the status; with 2 and 2 there is no value
// and the operation's own result stands.
std::optional<NetworkService::Outcome> NetworkService::unjournaled(int failuresBefore) const
{
    if (m_parts.journal.writeFailures() == failuresBefore)
        return std::nullopt;
    const QString why = m_parts.journal.writeError();
    return Outcome{{},
                   ns::kErrorJournalUnavailable,
                   QStringLiteral("The network service cannot write its journal (%1); nothing "
                                  "was changed.")
                       .arg(why),
                   {}};
}

NetworkService::Outcome NetworkService::dnsRead(const QString& adapter, bool learned)
{
    // The adapters named in the journal are passed along with the present ones, as a record can
    // concern a link that is not there now.
    const auto checked = CheckAdapter(adapter, interfaces(), m_parts.journal.dnsAdapters());
    if (const auto* error = std::get_if<ArgumentError>(&checked))
        return {{}, ErrorNameOf(*error), error->text, {}};
    const QString& name = std::get<QString>(checked);
    const auto servers =
        learned ? m_parts.dns.learnedServers(name) : m_parts.dns.staticServers(name);
    // An unreadable configuration is an error of its own, so that it is not taken for an adapter
    // without servers.
    if (!servers)
        return {{},
                ns::kErrorUnreadable,
                QStringLiteral("The DNS configuration of %1 cannot be read.").arg(name),
                {}};
    return {{*servers}, {}, {}, {}};
}

// Tries three cases in order: a journal with changes is played back, else the report kept by
// start() is handed out, else the answer is Nothing. The changes of another client are left
// applied and the caller gets Busy.
NetworkService::Outcome NetworkService::playBack(const QString& sender)
{
    const auto answer = [](ns::PlaybackStatus status, const PlaybackReport& report,
                           const QString& log) {
        return Outcome{
            {ns::PlaybackStatusName(status), report.failures, report.damagedCopy}, {}, {}, log};
    };
    NetworkJournal& journal = m_parts.journal;
    if (!journal.owner())
        return answer(ns::PlaybackStatus::Unavailable, {}, {});
    if (!journal.isEmpty()) {
        if (m_holdings.changesOfOther(sender, m_clients))
            return answer(ns::PlaybackStatus::Busy, {}, {});
        const PlaybackReport report =
            journal.playBackRecorded(m_parts.table, m_parts.rawDns, m_parts.firewall);
        // The recorded changes have just been played back, so the going of the client that made
        // them need not start another playback in playBackFor().
        m_holdings.changeOwner.clear();
        // Runs with the journal lock held: the hold follows once it is released.
        QMetaObject::invokeMethod(this, &NetworkService::followLock, Qt::QueuedConnection);
        return answer(wireStatus(report.status), report, describePlayback(report));
    }
    if (m_startReport) {
        // Copied before reset() destroys the stored one. The report is given out once: a second
        // caller with an empty journal gets Nothing. Its log text is empty because start() has
        // logged it already.
        const PlaybackReport report = *m_startReport;
        m_startReport.reset();
        return answer(wireStatus(report.status), report, {});
    }
    return answer(ns::PlaybackStatus::Nothing, {}, {});
}

// With no dials or entries held, the changes are played back at once. Otherwise the playback waits
// in the second closure until the dialer's thread has finished, so that the tunnel's routes are
// gone before the rest is undone.
void NetworkService::clientGone(const QString& name)
{
    const DialOwnership::Holdings held = m_holdings.ownership.release(name);
    if (held.empty()) {
        playBackFor(name);
        return;
    }
    // Its dial first (its tunnel routes go with it), then whatever else it changed.
    LogLine(
        QStringLiteral("client %1 went; hanging up its dials and deleting its entries").arg(name));
    // Paired with releaseDone() in the closure below; in between, the hang-up is still running on
    // the other thread.
    m_idle.releaseStarted();
    for (const quint32 handle : held.dials)
        m_news.forget(handle);
    const int waitMs = m_parts.dialer.settings().shutdownWaitMs;
    // The first closure works on the dialer's thread, so it captures copies and touches no member
    // of the service. The second receives its result back here and may change m_holdings.
    m_parts.dialer.run<quint32>(
        [held, waitMs](platform::Dialer& dialer) {
            // The dials end before the entries are deleted, so no entry is removed under a dial of
            // this client that still uses it.
            for (const quint32 handle : held.dials)
                dialer.hangUp(handle, waitMs);
            for (const QString& entry : held.entries)
                dialer.deleteEntry(entry);
            // Read back rather than taken as 0, since a dial of another client may still be
            // active.
            return dialer.activeConnection().handle;
        },
        this,
        [this, name](const quint32& active) {
            m_holdings.activeDial = active;
            m_idle.releaseDone();
            playBackFor(name);
        });
}

// Plays back only when the client that left owns the applied changes; for another name the journal
// is not touched. The lock and the idle watch are followed in both cases, because a hang-up may
// have taken a tunnel away.
void NetworkService::playBackFor(const QString& name)
{
    if (name == m_holdings.changeOwner) {
        m_holdings.changeOwner.clear();
        QMutexLocker locked(&m_parts.journalLock);
        if (!m_parts.journal.isEmpty()) {
            const PlaybackReport report =
                m_parts.journal.playBackRecorded(m_parts.table, m_parts.rawDns, m_parts.firewall);
            // Released before the log line is written. When the journal is empty, the end of the
            // block releases it instead, so followLock() below finds it free either way.
            locked.unlock();
            LogLine(QStringLiteral("client %1 went with changes applied; played back: %2")
                        .arg(name, describePlayback(report)));
        }
    }
    followLock();
    m_idle.update();
}

// The bus methods: each hands its work to serve().

QString NetworkService::CreateRoute(const QString& destination, uint prefixLength,
                                    const QString& nextHop, uint ifIndex, uint policy, uint type,
                                    uint protocol, uint metric)
{
    // Captured by value in the closure, which may run after this method has returned and its
    // parameters are gone.
    const RouteArguments args{destination, prefixLength, nextHop,  ifIndex,
                              policy,      type,         protocol, metric};
    serve(ns::kCreateRoute, Kind::Change,
          [this, args] { return route(args, &platform::RouteTable::createRow); });
    return {};
}

QString NetworkService::DeleteRoute(const QString& destination, uint prefixLength,
                                    const QString& nextHop, uint ifIndex, uint policy, uint type,
                                    uint protocol, uint metric)
{
    const RouteArguments args{destination, prefixLength, nextHop,  ifIndex,
                              policy,      type,         protocol, metric};
    serve(ns::kDeleteRoute, Kind::Change,
          [this, args] { return route(args, &platform::RouteTable::deleteRow); });
    return {};
}

QString NetworkService::RestoreRoute(const QString& destination, uint prefixLength,
                                     const QString& nextHop, uint ifIndex, uint policy, uint type,
                                     uint protocol, uint metric)
{
    const RouteArguments args{destination, prefixLength, nextHop,  ifIndex,
                              policy,      type,         protocol, metric};
    serve(ns::kRestoreRoute, Kind::Change,
          [this, args] { return route(args, &platform::RouteTable::restoreRow); });
    return {};
}

QString NetworkService::DeleteIpv6DefaultRoute(const QString& nextHop, uint ifIndex, uint metric)
{
    const Ipv6DefaultRouteArguments args{nextHop, ifIndex, metric};
    serve(ns::kDeleteIpv6DefaultRoute, Kind::Change,
          [this, args] { return ipv6Route(args, &platform::RouteTable::deleteIpv6Route); });
    return {};
}

QString NetworkService::RestoreIpv6DefaultRoute(const QString& nextHop, uint ifIndex, uint metric)
{
    const Ipv6DefaultRouteArguments args{nextHop, ifIndex, metric};
    serve(ns::kRestoreIpv6DefaultRoute, Kind::Change,
          [this, args] { return ipv6Route(args, &platform::RouteTable::restoreIpv6Route); });
    return {};
}

QString NetworkService::StaticDnsServers(const QString& adapter)
{
    serve(ns::kStaticDnsServers, Kind::Read, [this, adapter] { return dnsRead(adapter, false); });
    return {};
}

QString NetworkService::LearnedDnsServers(const QString& adapter)
{
    serve(ns::kLearnedDnsServers, Kind::Read, [this, adapter] { return dnsRead(adapter, true); });
    return {};
}

bool NetworkService::WriteDnsServers(const QString& adapter, const QStringList& servers)
{
    // The return type is spelled out because the returns are braced lists, from which a lambda
    // cannot deduce one.
    serve(ns::kWriteDnsServers, Kind::Change, [this, adapter, servers]() -> Outcome {
        const auto name = CheckAdapter(adapter, interfaces());
        if (const auto* error = std::get_if<ArgumentError>(&name))
            return {{}, ErrorNameOf(*error), error->text, {}};
        const auto checked = CheckDnsServers(servers);
        if (const auto* error = std::get_if<ArgumentError>(&checked))
            return {{}, ErrorNameOf(*error), error->text, {}};
        const QStringList& list = std::get<QStringList>(checked);
        const int failures = m_parts.journal.writeFailures();
        // The checked servers go on as one string joined by commas: a and b become "a,b".
        const bool written =
            m_parts.dns.writeStaticServers(std::get<QString>(name), list.join(QLatin1Char(',')));
        // Comes before `written` is used, since a plain false would hide from the caller that the
        // journal was the cause.
        if (auto refused = unjournaled(failures))
            return *refused;
        return {{written},
                {},
                {},
                QStringLiteral("%1 -> %2: %3")
                    .arg(std::get<QString>(name), list.join(QLatin1Char(',')),
                         written ? QStringLiteral("written") : QStringLiteral("failed"))};
    });
    return false;
}

bool NetworkService::ClearDnsServers(const QString& adapter)
{
    serve(ns::kClearDnsServers, Kind::Change, [this, adapter]() -> Outcome {
        // Unlike WriteDnsServers(), this also passes the journal's adapters, so that servers
        // written earlier can be cleared for a link that is no longer listed.
        const auto name = CheckAdapter(adapter, interfaces(), m_parts.journal.dnsAdapters());
        if (const auto* error = std::get_if<ArgumentError>(&name))
            return {{}, ErrorNameOf(*error), error->text, {}};
        const bool cleared = m_parts.dns.clearStaticServers(std::get<QString>(name));
        return {{cleared},
                {},
                {},
                std::get<QString>(name) +
                    (cleared ? QStringLiteral(": cleared") : QStringLiteral(": failed"))};
    });
    return false;
}

QString NetworkService::PlayBack(QStringList&, QString&)
{
    // Read now, while message() still means this call; playBack() needs it to tell the caller's
    // own changes from another client's. The two output parameters stay untouched, as the failures
    // and the damaged copy's name travel in the Outcome after the status.
    const QString sender = message().service();
    serve(ns::kPlayBack, Kind::Read, [this, sender] { return playBack(sender); });
    return {};
}

} // namespace lumvex::helper
