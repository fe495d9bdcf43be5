#pragma once

#include "helper/argumentcheck.h"
#include "helper/authorizer.h"
#include "helper/calldispatcher.h"
#include "helper/clientholdings.h"
#include "helper/clienttracker.h"
#include "helper/dialnews.h"
#include "helper/idlewatch.h"
#include "helper/lockhold.h"
#include "helper/servicecall.h"
#include "netconfig/networkjournal.h"
#include "platform/adapters.h"
#include "platform/dnsconfig.h"
#include "platform/routetable.h"
#include "platform/service/serviceprotocol.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QMutex>
#include <QObject>
#include <chrono>
#include <optional>

namespace lumvex::platform {
class Dialer;
}

namespace lumvex::helper {

class DialerThread;
class L2tpFlagFile;

// The object the service offers on the system bus, through the adaptor generated from the
// interface (platform/service/net.lumvex.Network1.xml; serviceprotocol.h says what it
// means). Each call is checked (authorization, then arguments), done, logged,
// and answered; a refused call changes nothing. The bus methods check their arguments and
// say what their work is; the CallDispatcher takes each call from admission to reply, and
// the IdleWatch tells when the service has been idle for its time-out.
//
// The changes applied belong to the client that made them (its unique bus name) until
// they are all undone and its dial is over: meanwhile other clients' changes and dials are
// refused (Busy). Dial entries and dials belong to the client that made them, and their
// news go to it alone (DialNews). When a client goes from the bus, its dial is hung up and
// its entries go; when it had changes applied, the journal is then played back. The
// service asks to end (finished) once it
// has had no client, no dial and nothing applied for the idle time.
//
// Threads: the service runs on its own thread, the dialer on another (DialerThread), whose
// tunnel routes reach the journal through a LockedRouteTable holding `journalLock`. The
// service holds the same lock whenever it works with the journal or the journaled
// configuration, and never waits for the dialer while it holds it: dial work is queued to
// the dialer's thread and its reply sent when the result comes back.
class NetworkService final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NetworkService)

public:
    static constexpr std::chrono::seconds kDefaultIdleExit{60};

    // `routes` and `dns` journal every change through `journal`; `table` and `rawDns` are
    // the same configuration unjournaled, for playing the journal back.
    struct Parts
    {
        platform::RouteTable& routes;
        platform::DnsConfig& dns;
        platform::RouteTable& table;
        platform::DnsConfig& rawDns;
        platform::Adapters& adapters;
        NetworkJournal& journal;
        QMutex& journalLock;
        Authorizer& authorizer;
        DialerThread& dialer;
        L2tpFlagFile& l2tpFlag;
        // Holds the lock against other programs while the window has it applied.
        LockHold& lockHold;
        // The lock's packet filter, for playing the journal back (whether or not the hold
        // applies it now); none: a filter left applied is not removed.
        platform::LockFirewall* firewall;
    };

    NetworkService(QDBusConnection bus, Parts parts, std::chrono::milliseconds idleExit,
                   QObject* parent = nullptr);

    // Plays back a journal left by a service that was killed (and removes a packet filter of
    // the lock left without one), then waits for clients.
    void start();

    // The bus methods, called by the adaptor generated from the interface (each hands its
    // work to serve(); the value returned is not sent: the reply is delayed until the
    // caller is authorized).
    QString CreateRoute(const QString& destination, uint prefixLength, const QString& nextHop,
                        uint ifIndex, uint policy, uint type, uint protocol, uint metric);
    QString DeleteRoute(const QString& destination, uint prefixLength, const QString& nextHop,
                        uint ifIndex, uint policy, uint type, uint protocol, uint metric);
    QString RestoreRoute(const QString& destination, uint prefixLength, const QString& nextHop,
                         uint ifIndex, uint policy, uint type, uint protocol, uint metric);
    QString DeleteIpv6DefaultRoute(const QString& nextHop, uint ifIndex, uint metric);
    QString RestoreIpv6DefaultRoute(const QString& nextHop, uint ifIndex, uint metric);
    QString StaticDnsServers(const QString& adapter);
    QString LearnedDnsServers(const QString& adapter);
    bool WriteDnsServers(const QString& adapter, const QStringList& servers);
    bool ClearDnsServers(const QString& adapter);
    QString PlayBack(QStringList& failures, QString& damagedCopy);

    // Dialling (networkservice_dial.cpp).
    QString Dial(const QString& name, const QString& serverAddress, uint device,
                 const QString& userName, const QByteArray& password, uint security, int& error,
                 QString& errorText, uint& handle);
    int HangUp(uint handle, int waitMs);
    int ReadCounters(uint handle, uint& sentBytes, uint& receivedBytes);
    int PrepareL2tp();
    QString L2tpIpsecFlag();
    bool SetL2tpIpsecFlag();

Q_SIGNALS:
    void finished();

private:
    using Outcome = CallOutcome;
    using Kind = CallKind;
    using Step = CallStep;
    using Work = CallWork;

    void serve(const QString& method, Kind kind, Work work,
               const QString& action = netservice::kConfigureAction);
    void serveDial(const QString& method, Kind kind, Work work);
    Outcome
    route(const RouteArguments& args,
          platform::RouteStatus (platform::RouteTable::*operation)(const platform::RouteRow&));
    Outcome
    ipv6Route(const Ipv6DefaultRouteArguments& args,
              platform::RouteStatus (platform::RouteTable::*operation)(const platform::Ipv6Route&));
    Outcome dnsRead(const QString& adapter, bool learned);
    // The refusal of a change during which a journal write failed since `failuresBefore`
    // (the change was then not made); std::nullopt when every write succeeded.
    std::optional<Outcome> unjournaled(int failuresBefore) const;
    Outcome playBack(const QString& sender);
    KnownInterfaces interfaces();
    bool journalEmpty();
    void clientGone(const QString& name);
    void playBackFor(const QString& name);
    // Tells the lock's hold that what is applied may have changed (not with the journal
    // lock held).
    void followLock();
    void entryDone(const QString& entryName);

    Parts m_parts;
    ClientTracker m_clients;
    ClientHoldings m_holdings;
    IdleWatch m_idle;
    CallDispatcher m_calls;
    DialNews m_news;
    std::optional<PlaybackReport> m_startReport;
};

// Argument errors as D-Bus error names.
QString ErrorNameOf(const ArgumentError& error);

} // namespace lumvex::helper
