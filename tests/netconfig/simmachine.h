#pragma once

#include "common/appstate.h"
#include "netconfig/journalchange.h"
#include "netconfig/netconfig.h"
#include "platform/ipv4.h"
#include "platform/sim/memoryjournalstore.h"
#include "platform/sim/simdnsconfig.h"
#include "platform/sim/simmachinefacts.h"
#include "platform/sim/simnetwork.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace lumvex::test {

inline quint32 Ip(const char* text)
{
    return *platform::ParseDottedIPv4(QString::fromLatin1(text));
}

inline QStringList DescribeRows(const QList<platform::RouteRow>& rows)
{
    QStringList out;
    for (const auto& r : rows)
        out << platform::DescribeRoute(r);
    return out;
}

inline QStringList DescribeIpv6(const QList<platform::Ipv6Route>& routes)
{
    QStringList out;
    for (const auto& r : routes)
        out << QStringLiteral("%1/%2 via %3 if %4 metric %5")
                   .arg(r.destination)
                   .arg(r.prefixLength)
                   .arg(r.nextHop)
                   .arg(r.ifIndex)
                   .arg(r.metric);
    return out;
}

// How many records of one kind (addedRoutes, removedRoutes, removedIpv6Routes, dns) the
// journal holds; 0 when there is no journal.
inline int JournalCount(const platform::MemoryJournalStore& store, const char* kind)
{
    if (!store.bytes)
        return 0;
    const auto file = ParseJournalFile(*store.bytes);
    if (!file)
        return 0;
    const JournalRecord& r = file->record;
    const QLatin1StringView k(kind);
    return static_cast<int>(k == QLatin1StringView("addedRoutes")         ? r.added.size()
                            : k == QLatin1StringView("removedRoutes")     ? r.removed.size()
                            : k == QLatin1StringView("removedIpv6Routes") ? r.removedIpv6.size()
                                                                          : r.dns.size());
}

// The default simulated machine (eth0 192.168.1.100/24, gateway 192.168.1.1) with the
// program's network configuration on top, journaling into memory. The VPN server
// "vpn.example" resolves to 203.0.113.10; the bypass address is 203.0.113.200; the
// adapter learned the DNS servers 198.51.100.53 and 198.51.100.54.
struct SimMachine
{
    platform::SimNetwork net;
    platform::SimDnsConfig dns;
    platform::SimMachineFacts facts{net, net};
    platform::MemoryJournalStore store;
    NetworkJournal journal{&store};
    AppState state;
    QString clientAddress;
    NetConfig nc{{net, net, dns, facts}, state, journal, [this] { return clientAddress; }};

    static constexpr quint32 kTunnelIndex = 9;

    SimMachine()
    {
        state.login.BypassAddress = QStringLiteral("203.0.113.200");
        facts.addHost(QStringLiteral("vpn.example"), QStringLiteral("203.0.113.10"));
        dns.setAdapter(QStringLiteral("eth0"),
                       {QString(), QStringLiteral("198.51.100.53 198.51.100.54")});
    }

    // What the main window's start-up does.
    void startUp()
    {
        nc.routes().applyRouteType(0);
        if (nc.dns().recordLocalDns())
            state.network.DnsMode = QStringLiteral("1");
    }

    // A dialled tunnel: ppp0 with the client address and its own default route.
    void tunnelUp(const QString& client = QStringLiteral("10.8.0.6"))
    {
        clientAddress = client;
        net.addInterface(
            {QStringLiteral("ppp0"), kTunnelIndex, {}, {{*platform::ParseDottedIPv4(client), 32}}});
        platform::RouteRow def;
        def.ifIndex = kTunnelIndex;
        def.type = platform::kRouteTypeDirect;
        def.protocol = platform::kRouteProtoNetMgmt;
        net.insertRow(def);
    }

    void tunnelDown()
    {
        net.removeInterface(kTunnelIndex);
        clientAddress.clear();
    }

    QStringList table() { return DescribeRows(*net.readRows()); }
    QStringList ipv6() { return DescribeIpv6(net.ipv6Routes()); }
};

} // namespace lumvex::test
