#pragma once

#include "helper/argumentcheck.h"
#include "helper/authorizer.h"
#include "helper/clienttracker.h"
#include "netconfig/networkjournal.h"
#include "platform/adapters.h"
#include "platform/dnsconfig.h"
#include "platform/routetable.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

namespace lumvex::helper {

// The object the service offers on the system bus (see platform/service/serviceprotocol.h
// for the interface). Each call is checked (authorization, then arguments), done, logged,
// and answered; a refused call changes nothing.
//
// The changes applied belong to the client that made them (its unique bus name) until
// they are all undone: meanwhile other clients' changes are refused (Busy). When that
// client goes from the bus with changes applied, the journal is played back at once. The
// service asks to end (finished) once it has had no client and nothing applied for the
// idle time.
class NetworkService final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "net.lumvex.Network1")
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
        Authorizer& authorizer;
    };

    NetworkService(QDBusConnection bus, Parts parts, std::chrono::milliseconds idleExit,
                   QObject* parent = nullptr);

    // Plays back a journal left by a service that was killed, then waits for clients.
    void start();

public Q_SLOTS:
    Q_SCRIPTABLE QString CreateRoute(const QString& destination, uint prefixLength,
                                     const QString& nextHop, uint ifIndex, uint policy, uint type,
                                     uint protocol, uint metric);
    Q_SCRIPTABLE QString DeleteRoute(const QString& destination, uint prefixLength,
                                     const QString& nextHop, uint ifIndex, uint policy, uint type,
                                     uint protocol, uint metric);
    Q_SCRIPTABLE QString RestoreRoute(const QString& destination, uint prefixLength,
                                      const QString& nextHop, uint ifIndex, uint policy, uint type,
                                      uint protocol, uint metric);
    Q_SCRIPTABLE QString DeleteIpv6DefaultRoute(const QString& nextHop, uint ifIndex, uint metric);
    Q_SCRIPTABLE QString RestoreIpv6DefaultRoute(const QString& nextHop, uint ifIndex, uint metric);
    Q_SCRIPTABLE QString StaticDnsServers(const QString& adapter);
    Q_SCRIPTABLE QString LearnedDnsServers(const QString& adapter);
    Q_SCRIPTABLE bool WriteDnsServers(const QString& adapter, const QStringList& servers);
    Q_SCRIPTABLE bool ClearDnsServers(const QString& adapter);
    Q_SCRIPTABLE QString PlayBack(QStringList& failures, QString& damagedCopy);

Q_SIGNALS:
    void finished();

private:
    // What a call's work gives: the reply's arguments, or an error, and a line for the log.
    struct Outcome
    {
        QList<QVariant> reply;
        QString errorName; // empty: success
        QString errorText;
        QString log;
    };
    enum class Kind { Read, Change };
    using Work = std::function<Outcome()>;

    void serve(const QString& method, Kind kind, Work work);
    void finish(const QDBusMessage& request, const QString& sender,
                const Authorizer::Decision& decision, const QString& method, Kind kind,
                const Work& work);
    Outcome
    route(const RouteArguments& args,
          platform::RouteStatus (platform::RouteTable::*operation)(const platform::RouteRow&));
    Outcome
    ipv6Route(const Ipv6DefaultRouteArguments& args,
              platform::RouteStatus (platform::RouteTable::*operation)(const platform::Ipv6Route&));
    Outcome dnsRead(const QString& adapter, bool learned);
    Outcome playBack(const QString& sender);
    KnownInterfaces interfaces();
    void clientGone(const QString& name);
    void updateIdle();

    QDBusConnection m_bus;
    Parts m_parts;
    ClientTracker m_clients;
    QTimer m_idle;
    QString m_owner; // the client whose changes are applied
    std::optional<PlaybackReport> m_startReport;
};

// Argument errors as D-Bus error names.
QString ErrorNameOf(const ArgumentError& error);

} // namespace lumvex::helper
