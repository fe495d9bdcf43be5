// The lock held against other programs on the simulated network: what the service takes
// away while the window has the lock applied, what the packet filter lets out, and what
// comes back when the lock is lifted or the journal is played back.
#include "helper/journalingroutetable.h"
#include "helper/lockhold.h"
#include "netconfig/netconfig.h"
#include "platform/ipv4.h"
#include "platform/sim/memoryjournalstore.h"
#include "platform/sim/simdnsconfig.h"
#include "platform/sim/simlockfirewall.h"
#include "platform/sim/simmachinefacts.h"
#include "platform/sim/simnetwork.h"
#include "platform/sim/simroutewatch.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace lumvex;
using platform::Ipv6Route;
using platform::RouteRow;

namespace {

const QString kOn = QStringLiteral("2");
constexpr quint32 kWlanIndex = 3;
constexpr quint32 kUsbIndex = 4;
constexpr quint32 kTunnelIndex = 9;

quint32 Ip(const char* text)
{
    return *platform::ParseDottedIPv4(QString::fromLatin1(text));
}

RouteRow Route(const char* destination, const char* mask, const char* hop, quint32 ifIndex,
               quint32 metric, quint32 type = platform::kRouteTypeIndirect)
{
    RouteRow r;
    r.destination = Ip(destination);
    r.mask = Ip(mask);
    r.nextHop = Ip(hop);
    r.ifIndex = ifIndex;
    r.type = type;
    r.protocol = platform::kRouteProtoNetMgmt;
    r.metric1 = metric;
    return r;
}

QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

// The service's side of the simulated machine: the journaling table the window's calls
// reach, the hold, its watch and packet filter; and the window's network configuration
// making its calls through that table.
struct Rig
{
    platform::SimNetwork net;
    platform::SimDnsConfig dns;
    platform::SimMachineFacts facts{net, net};
    platform::MemoryJournalStore store;
    NetworkJournal journal{&store};
    helper::JournalingRouteTable routes{net, journal};
    platform::SimRouteWatch watch;
    platform::SimLockFirewall firewall;
    QMutex journalLock;
    helper::LockHold hold{{net, net, watch, &firewall, journal, journalLock}};
    AppState state;
    NetworkJournal windowJournal{nullptr}; // the service keeps the journal
    NetConfig nc{{routes, net, dns, facts}, state, windowJournal, [] { return QString(); }};

    Rig()
    {
        state.login.BypassAddress = QStringLiteral("203.0.113.200");
        facts.addHost(QStringLiteral("vpn.example"), QStringLiteral("203.0.113.10"));
        dns.setAdapter(QStringLiteral("eth0"),
                       {QString(), QStringLiteral("198.51.100.53 198.51.100.54")});
        for (const auto& [name, index, address] :
             {std::tuple{"wlan0", kWlanIndex, "10.20.0.5"}, {"usb0", kUsbIndex, "10.30.0.5"}})
            net.addInterface({QString::fromLatin1(name), index, {}, {{Ip(address), 16}}});
        nc.routes().applyRouteType(0);
        if (nc.dns().recordLocalDns())
            state.network.DnsMode = QStringLiteral("1");
    }

    // Another program changed the tables; the kernel tells.
    void foreign(const RouteRow& row)
    {
        net.insertRow(row);
        watch.notify();
    }

    QStringList table() const
    {
        QStringList out;
        for (const RouteRow& r : net.rows())
            out << platform::DescribeRoute(r);
        return Sorted(out);
    }
    QStringList ipv6() const
    {
        QStringList out;
        for (const Ipv6Route& r : net.ipv6Routes())
            out << QStringLiteral("%1 if %2 metric %3").arg(r.nextHop).arg(r.ifIndex).arg(r.metric);
        return Sorted(out);
    }
};

} // namespace

class TestLockHold : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void routesPastTheLockGoAndComeBackAtTheEnd();
    void nothingIsHeldWithoutTheLock();
    void aFilterThatCannotBeAppliedLeavesTheRouteWatch();
    void playbackRemovesTheFilter();
};

void TestLockHold::routesPastTheLockGoAndComeBackAtTheEnd()
{
    Rig rig;
    const RouteRow original = rig.net.rows().first();
    QCOMPARE(original.destination, 0u);
    const QStringList initial = rig.table();
    const QStringList initialIpv6 = rig.ipv6();

    rig.nc.ApplyBypassRoute(0);
    rig.nc.ApplyLocalLock(kOn, QStringLiteral("vpn.example"));
    rig.hold.update();
    QVERIFY(rig.hold.inForce());
    QVERIFY(rig.watch.watching());
    QVERIFY(rig.firewall.applied);
    QCOMPARE(rig.firewall.applied->ipv4Hosts,
             (QList<quint32>{Ip("198.51.100.53"), Ip("198.51.100.54"), Ip("203.0.113.10"),
                             Ip("203.0.113.200")}));
    QCOMPARE(rig.firewall.applied->tunnelInterfaces, QStringList());
    QVERIFY(rig.journal.lockFirewallRecorded());

    // What other programs add meanwhile, and whether it may stay.
    const RouteRow secondLink = Route("0.0.0.0", "0.0.0.0", "10.20.0.1", kWlanIndex, 600);
    const RouteRow half = Route("128.0.0.0", "128.0.0.0", "10.20.0.1", kWlanIndex, 0);
    const RouteRow narrow = Route("10.0.0.0", "255.0.0.0", "10.20.0.1", kWlanIndex, 0);
    const RouteRow unreachable =
        Route("0.0.0.0", "0.0.0.0", "0.0.0.0", 0, 4000, platform::kRouteTypeInvalid);
    const RouteRow modem = Route("0.0.0.0", "0.0.0.0", "10.30.0.1", kUsbIndex, 700);
    const struct
    {
        const char* what;
        RouteRow row;
        bool stays;
    } cases[] = {
        {"the DHCP client renews the machine's own default route", original, false},
        {"a second link comes up with its own default route", secondLink, false},
        {"half of the address space through the second link", half, false},
        {"a modem comes up with its default route", modem, false},
        {"a narrow route through the second link", narrow, true},
        {"an unreachable default route", unreachable, true},
    };
    for (const auto& c : cases) {
        rig.foreign(c.row);
        const bool there = rig.table().contains(platform::DescribeRoute(c.row));
        QVERIFY2(there == c.stays, c.what);
    }
    rig.net.insertIpv6Route(
        {QStringLiteral("::"), 0, QStringLiteral("fe80::9"), kWlanIndex, 1024, {}});
    // A router's advertisement: left to its next one at the end.
    rig.net.insertIpv6Route(
        {QStringLiteral("::"), 0, QStringLiteral("fe80::7"), kWlanIndex, 1100, {}, true});
    rig.watch.notify();
    QVERIFY(rig.net.ipv6Routes().isEmpty());
    // The machine's own route comes back with the window's record, once.
    QCOMPARE(rig.hold.takenRoutes().size(), 3);
    QCOMPARE(rig.hold.takenIpv6Routes().size(), 2);

    // A tunnel: its own halves (made by the service for the dialer) stay, and pass the filter.
    rig.net.addInterface({QStringLiteral("ppp0"), kTunnelIndex, {}, {{Ip("10.8.0.6"), 32}}});
    const RouteRow tunnelLow =
        Route("0.0.0.0", "128.0.0.0", "0.0.0.0", kTunnelIndex, 0, platform::kRouteTypeDirect);
    RouteRow tunnelHigh = tunnelLow;
    tunnelHigh.destination = Ip("128.0.0.0");
    QCOMPARE(rig.routes.createRow(tunnelLow), platform::RouteStatus::Ok);
    QCOMPARE(rig.routes.createRow(tunnelHigh), platform::RouteStatus::Ok);
    rig.watch.notify();
    QVERIFY(rig.table().contains(platform::DescribeRoute(tunnelLow)));
    QCOMPARE(rig.firewall.applied->tunnelInterfaces, QStringList{QStringLiteral("ppp0")});
    // The tunnel ends; the dialer deletes its routes as it does, by a request that
    // matches any type and protocol.
    rig.net.removeInterface(kTunnelIndex);
    for (RouteRow request : {tunnelLow, tunnelHigh}) {
        request.type = 0;
        request.protocol = 0;
        rig.routes.deleteRow(request);
    }
    rig.watch.notify();
    QCOMPARE(rig.firewall.applied->tunnelInterfaces, QStringList());
    rig.nc.UndoNetworkChanges();
    rig.hold.update();
    QCOMPARE(rig.firewall.applied->ipv4Hosts, QList<quint32>{Ip("203.0.113.200")});

    // The modem goes before the end: its route went with it.
    rig.net.removeInterface(kUsbIndex);
    rig.nc.RestoreOnClose();
    rig.hold.update();
    QVERIFY(!rig.hold.inForce());
    QVERIFY(!rig.watch.watching());
    QVERIFY(!rig.firewall.applied);
    QStringList expected = initial;
    expected.removeIf([](const QString& r) { return r.contains(QLatin1String(" if 4 ")); });
    expected << platform::DescribeRoute(secondLink) << platform::DescribeRoute(half)
             << platform::DescribeRoute(narrow) << platform::DescribeRoute(unreachable);
    QCOMPARE(rig.table(), Sorted(expected));
    QCOMPARE(rig.ipv6(),
             Sorted(initialIpv6 + QStringList{QStringLiteral("fe80::9 if 3 metric 1024")}));
    QVERIFY2(rig.journal.isEmpty(), rig.store.bytes ? rig.store.bytes->constData() : "");
}

void TestLockHold::nothingIsHeldWithoutTheLock()
{
    Rig rig;
    rig.nc.ApplyBypassRoute(0);
    rig.hold.update();
    QVERIFY(!rig.hold.inForce());
    QVERIFY(!rig.watch.watching());
    QVERIFY(!rig.firewall.applied);
    const RouteRow secondLink = Route("0.0.0.0", "0.0.0.0", "10.20.0.1", kWlanIndex, 600);
    rig.foreign(secondLink);
    QVERIFY(rig.table().contains(platform::DescribeRoute(secondLink)));
}

void TestLockHold::aFilterThatCannotBeAppliedLeavesTheRouteWatch()
{
    Rig rig;
    rig.firewall.failing = true;
    rig.nc.ApplyLocalLock(kOn, QStringLiteral("vpn.example"));
    rig.hold.update();
    QVERIFY(rig.hold.inForce());
    const RouteRow secondLink = Route("0.0.0.0", "0.0.0.0", "10.20.0.1", kWlanIndex, 600);
    rig.foreign(secondLink);
    QVERIFY(!rig.table().contains(platform::DescribeRoute(secondLink)));
    // Once it can be applied, it is.
    rig.firewall.failing = false;
    rig.watch.notify();
    QVERIFY(rig.firewall.applied);
}

void TestLockHold::playbackRemovesTheFilter()
{
    // A service killed with the filter applied: the next one's playback removes it, also
    // when the record says nothing else.
    platform::SimNetwork net;
    platform::SimDnsConfig dns;
    platform::SimLockFirewall firewall;
    platform::MemoryJournalStore store;
    {
        NetworkJournal killed(&store);
        QVERIFY(killed.recordLockFirewall());
        QVERIFY(firewall.apply({{Ip("203.0.113.10")}, {}}));
    }
    QVERIFY(store.bytes);
    NetworkJournal next(&store);
    QVERIFY(next.lockFirewallRecorded());
    const PlaybackReport report = next.playBack(net, dns, &firewall);
    QCOMPARE(report.status, PlaybackReport::Status::Restored);
    QVERIFY(!firewall.applied);
    QVERIFY(!store.bytes);

    // A record written before the filter existed reads as one without it.
    JournalRecord record;
    record.added << Route("203.0.113.10", "255.255.255.255", "192.168.1.1", 2, 0);
    QJsonObject json = QJsonDocument::fromJson(record.serialize()).object();
    json.remove(QStringLiteral("lockFirewall"));
    const auto old = JournalRecord::parse(QJsonDocument(json).toJson());
    QVERIFY(old);
    QVERIFY(!old->lockFirewall);
    json[QStringLiteral("lockFirewall")] = QStringLiteral("yes");
    QVERIFY(!JournalRecord::parse(QJsonDocument(json).toJson()));
}

QTEST_GUILESS_MAIN(TestLockHold)
#include "test_lockhold.moc"
