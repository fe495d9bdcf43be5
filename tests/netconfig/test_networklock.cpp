/*
 * Switches the network lock on and off on a simulated machine and compares its routing table,
 * state flags and journal store with what they were before. Each test builds its own SimMachine
 * and calls startUp before it uses the lock. ApplyLocalLock sets or lifts the lock,
 * UndoNetworkChanges takes away only the host routes, and RestoreOnClose puts the whole machine
 * back. The two helpers look at the simulated rows directly, so a flag alone does not count as
 * proof that a route exists or is gone.
 */
#include "simmachine.h"

#include <QTest>

using namespace lumvex;
using namespace lumvex::test;

namespace {

// The option travels as a string. RestoreOnClose is also expected to leave DnsMode at the kOff
// value, so the constants serve both comparisons.
const QString kOn = QStringLiteral("2");
const QString kOff = QStringLiteral("1");
const QString kServer = QStringLiteral("vpn.example");

// Counts only rows with a full 32-bit mask. A subnet or default route that merely covers the
// address is not a match, and the gateway is not looked at.
bool HasRouteTo(SimMachine& m, const char* destination)
{
    // One local copy of the rows makes begin and end belong to the same list.
    const auto rows = m.net.rows();
    return std::any_of(rows.begin(), rows.end(), [&](const platform::RouteRow& r) {
        return r.destination == Ip(destination) && r.mask == 0xFFFFFFFFu;
    });
}

bool HasIpv4Default(SimMachine& m)
{
    const auto rows = m.net.rows();
    return std::any_of(rows.begin(), rows.end(),
                       [](const platform::RouteRow& r) { return r.destination == 0; });
}

} // namespace

class TestNetworkLock : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void lockLifecycle();
    void lockRoutesGoThroughRecordedGatewayAsDirectNetworkManagement();
    void everyDefaultRouteGoesAndComesBackAsItWas();
    void flagsChangeEvenWhenOperationsDoNothing();
    // Qt Test calls a slot ending in _data first and then runs the slot of the same name once for
    // each row it added.
    void dnsRouteServers_data();
    void dnsRouteServers();
    void closeRestoresTheMachine();
    void restoreFailureKeepsTheRemovedRoutesJournaled();
    void defaultRoutesPutBackWhileLockedGoAtTheNextConnect();
};

// Follows one machine through connect, drop, reconnect and unlock. The snapshots come before
// startUp, so the final comparison also covers whatever startUp changes.
void TestNetworkLock::lockLifecycle()
{
    SimMachine m;
    const QStringList initial = m.table();
    const QStringList initialIpv6 = m.ipv6();
    m.startUp();
    // A reference, so the checks below see the flags as each later call leaves them.
    NetworkFlags& f = m.state.network;

    // Connect pressed with the option on.
    m.nc.ApplyBypassRoute(0);
    m.nc.ApplyLocalLock(kOn, kServer);
    QVERIFY(f.DefaultRoutesRemoved && f.DnsRoutesApplied && f.ServerRouteApplied);
    QVERIFY(!HasIpv4Default(m));
    QVERIFY(m.ipv6().isEmpty());
    QVERIFY(HasRouteTo(m, "203.0.113.10"));
    QVERIFY(HasRouteTo(m, "198.51.100.53"));
    QVERIFY(HasRouteTo(m, "198.51.100.54"));
    QVERIFY(HasRouteTo(m, "203.0.113.200"));

    // Tunnel up, then it drops: the host routes go, the machine stays locked.
    m.tunnelUp();
    m.tunnelDown();
    m.nc.UndoNetworkChanges();
    QVERIFY(!f.DnsRoutesApplied && !f.ServerRouteApplied && f.DefaultRoutesRemoved);
    QVERIFY(!HasIpv4Default(m));
    QVERIFY(!HasRouteTo(m, "203.0.113.10"));
    QVERIFY(!HasRouteTo(m, "198.51.100.53"));
    // The route from ApplyBypassRoute outlives UndoNetworkChanges; it goes only with the explicit
    // RemoveBypassRoute at the end of this test.
    QVERIFY(HasRouteTo(m, "203.0.113.200"));

    // Next connect with the option on: the default routes are not touched again, the
    // gateway is not re-read, and the host routes come back to the new line's server.
    m.facts.addHost(QStringLiteral("vpn2.example"), QStringLiteral("203.0.113.11"));
    // The count of delete requests says more than the table does: a second attempt to delete a
    // route that is already missing would leave the table the same but raise this count.
    const auto deletions = m.net.deleteRequests().size();
    m.nc.ApplyLocalLock(kOn, QStringLiteral("vpn2.example"));
    QCOMPARE(m.net.deleteRequests().size(), deletions);
    QVERIFY(HasRouteTo(m, "203.0.113.11"));
    QVERIFY(HasRouteTo(m, "198.51.100.53"));
    QVERIFY(!HasIpv4Default(m));

    // Connect pressed with the option off: the lock is lifted.
    m.nc.ApplyLocalLock(kOff, QStringLiteral("vpn2.example"));
    QVERIFY(!f.DefaultRoutesRemoved && !f.DnsRoutesApplied && !f.ServerRouteApplied);
    QVERIFY(!HasRouteTo(m, "203.0.113.11"));
    QVERIFY(!HasRouteTo(m, "198.51.100.53"));
    // Lifting the lock leaves the bypass route in place, so it has to go before the table can
    // equal the first snapshot.
    m.nc.routes().RemoveBypassRoute();
    QCOMPARE(m.table(), initial);
    QCOMPARE(m.ipv6(), initialIpv6);
    // With every change taken back, nothing may stay journaled: the store must hold no bytes at
    // all.
    QVERIFY(!m.store.bytes);
}

// Checks the fields of the rows the lock creates, then that unlocking uses the gateway noted at
// lock time instead of reading it again.
void TestNetworkLock::lockRoutesGoThroughRecordedGatewayAsDirectNetworkManagement()
{
    SimMachine m;
    m.startUp();
    m.nc.ApplyLocalLock(kOn, kServer);
    QCOMPARE(m.nc.lists().defaultGateway, QStringLiteral("192.168.1.1"));
    QCOMPARE(m.nc.lists().defaultInterfaceIndex, 2u);
    QList<platform::RouteRow> created = m.net.createRequests();
    // One route to the server and one to each of two DNS servers. ApplyBypassRoute is not called
    // in this test, so it adds no fourth.
    QCOMPARE(created.size(), 3);
    for (const auto& r : created) {
        QCOMPARE(r.nextHop, Ip("192.168.1.1"));
        QCOMPARE(r.ifIndex, 2u);
        QCOMPARE(r.type, platform::kRouteTypeDirect);
        QCOMPARE(r.protocol, platform::kRouteProtoNetMgmt);
    }

    // Even when the network has changed since, the default route comes back through the
    // gateway recorded when the lock was applied.
    m.net.insertRow([] {
        platform::RouteRow r;
        r.destination = Ip("10.0.0.0");
        r.mask = Ip("255.0.0.0");
        r.nextHop = Ip("192.168.1.77");
        r.ifIndex = 2;
        r.type = platform::kRouteTypeIndirect;
        return r;
    }());
    m.nc.ApplyLocalLock(kOff, kServer);
    const auto rows = m.net.rows();
    QCOMPARE(rows.first().destination, 0u);
    QCOMPARE(rows.first().nextHop, Ip("192.168.1.1"));
}

// Two IPv4 defaults on different interfaces, plus an added IPv6 one, must all go and return with
// their own gateway, interface and metric, not as copies of a single recorded gateway.
void TestNetworkLock::everyDefaultRouteGoesAndComesBackAsItWas()
{
    SimMachine m;
    m.net.addInterface(
        {QStringLiteral("wlan0"), 3, QByteArray::fromHex("0a0b0c0d0e0f"), {{Ip("10.20.0.5"), 16}}});
    // Destination and mask keep their initial values. The later count of two rows with destination
    // 0 depends on this row being a default route.
    platform::RouteRow second;
    second.nextHop = Ip("10.20.0.1");
    second.ifIndex = 3;
    second.type = platform::kRouteTypeIndirect;
    second.protocol = platform::kRouteProtoNetMgmt;
    second.metric1 = 600;
    m.net.insertRow(second);
    m.net.insertIpv6Route({QStringLiteral("::"), 0, QStringLiteral("fe80::9"), 3, 600, {}});
    // Taken after the extra routes are in and before startUp, so it describes the machine with
    // both links.
    const QStringList before = m.table();
    const QStringList ipv6Before = m.ipv6();
    m.startUp();

    m.nc.ApplyLocalLock(kOn, kServer);
    QVERIFY(!HasIpv4Default(m));
    QVERIFY(m.ipv6().isEmpty());

    m.nc.ApplyLocalLock(kOff, kServer);
    const auto rows = m.net.rows();
    const auto defaults = std::count_if(
        rows.begin(), rows.end(), [](const platform::RouteRow& r) { return r.destination == 0; });
    QCOMPARE(defaults, 2);
    QCOMPARE(m.table(), before);
    QCOMPARE(m.ipv6(), ipv6Before);
}

// The flags say that a step has run, not that a route exists. Code that reads them must not take
// ServerRouteApplied as proof of a route.
void TestNetworkLock::flagsChangeEvenWhenOperationsDoNothing()
{
    // An unresolvable server gives an empty address and no route, yet the flag is set.
    SimMachine m;
    m.startUp();
    m.nc.ApplyLocalLock(kOn, QStringLiteral("unknown.example"));
    QVERIFY(m.state.network.ServerRouteApplied);
    QVERIFY(!HasRouteTo(m, "203.0.113.10"));

    // Teardown removes nothing that is not there, and clears the flags anyway.
    m.nc.UndoNetworkChanges();
    QVERIFY(!m.state.network.ServerRouteApplied);
    QVERIFY(!m.state.network.DnsRoutesApplied);
}

void TestNetworkLock::dnsRouteServers_data()
{
    QTest::addColumn<QString>("original");
    QTest::addColumn<QString>("previous1");
    QTest::addColumn<QStringList>("routed");
    QTest::newRow("comma list") << "1.1.1.1,9.9.9.9"
                                << "" << QStringList{"1.1.1.1", "9.9.9.9"};
    QTest::newRow("blank list (learned servers)")
        << "198.51.100.53 198.51.100.54 198.51.100.55"
        << "" << QStringList{"198.51.100.53", "198.51.100.54"};
    QTest::newRow("one server") << "1.1.1.1"
                                << "" << QStringList{"1.1.1.1"};
    QTest::newRow("IPv6 server gets no IPv4 route") << "2001:db8::53 1.1.1.1"
                                                    << "" << QStringList{"1.1.1.1"};
    QTest::newRow("empty list keeps the previous servers")
        << ""
        << "192.0.2.53" << QStringList{"192.0.2.53"};
}

// Calls AddDnsRoutes and RemoveDnsRoutes directly, without the rest of the lock, so the default
// route stays and the create requests are those for DNS servers.
void TestNetworkLock::dnsRouteServers()
{
    QFETCH(QString, original);
    QFETCH(QString, previous1);
    QFETCH(QStringList, routed);
    SimMachine m;
    m.startUp();
    // Set after startUp, so that nothing startUp records can replace the row's values.
    m.state.network.OriginalDnsServers = original;
    m.nc.lists().LockDnsServer1 = previous1;
    const QStringList before = m.table();
    m.nc.lock().AddDnsRoutes();

    QStringList added;
    for (const auto& r : m.net.createRequests())
        added << platform::FormatDottedIPv4(r.destination);
    // Compares the requests in the order they were made, so a swapped pair of servers fails as
    // well as a missing one.
    QCOMPARE(added, routed);
    m.nc.lock().RemoveDnsRoutes();
    QCOMPARE(m.table(), before);
}

// Closing while locked, connected and with tunnel DNS set must undo everything in one call, the
// bypass route included, which lockLifecycle has to remove by itself.
void TestNetworkLock::closeRestoresTheMachine()
{
    SimMachine m;
    const QStringList initial = m.table();
    const QStringList initialIpv6 = m.ipv6();
    m.startUp();
    m.nc.ApplyBypassRoute(0);
    m.nc.ApplyLocalLock(kOn, kServer);
    m.tunnelUp();
    m.state.options.DnsServers = QStringLiteral("8.8.8.8,8.8.4.4");
    m.nc.ApplyTunnelDns(m.state.options.DnsServers);

    m.nc.RestoreOnClose();
    // The tunnel is still up while RestoreOnClose runs. Its own routes have to be gone before the
    // table can equal the first snapshot.
    m.tunnelDown();
    // The default route comes back as it was, metric included.
    QCOMPARE(m.table(), initial);
    QCOMPARE(m.ipv6(), initialIpv6);
    QCOMPARE(m.dns.adapter(QStringLiteral("eth0")).staticServers, QString());
    QCOMPARE(m.state.network.DnsMode, kOff);
    QVERIFY(!m.state.network.DefaultRoutesRemoved);
    QVERIFY(!m.store.bytes);
}

// A failed restore still clears DefaultRoutesRemoved. What remains to be put back is then known
// only from the journal, which must keep its one removed route.
void TestNetworkLock::restoreFailureKeepsTheRemovedRoutesJournaled()
{
    SimMachine m;
    m.startUp();
    m.nc.ApplyLocalLock(kOn, kServer);
    // The default route's interface is gone: the restore fails.
    m.net.removeInterface(2);
    m.nc.ApplyLocalLock(kOff, kServer);
    QVERIFY(!HasIpv4Default(m));
    QCOMPARE(JournalCount(m.store, "removedRoutes"), 1);
    QVERIFY(!m.state.network.DefaultRoutesRemoved);
}

// In lockLifecycle the second connect finds nothing to delete; here default routes have come back
// in between, and the same call must take them away again.
void TestNetworkLock::defaultRoutesPutBackWhileLockedGoAtTheNextConnect()
{
    SimMachine m;
    m.net.addInterface(
        {QStringLiteral("wlan0"), 3, QByteArray::fromHex("0a0b0c0d0e0f"), {{Ip("10.20.0.5"), 16}}});
    const QStringList initial = m.table();
    const QStringList initialIpv6 = m.ipv6();
    // The whole row is kept so that exactly the same route can be inserted later. The check after
    // it makes sure that the first row really is the default.
    const auto original = m.net.rows().first();
    QCOMPARE(original.destination, 0u);
    m.startUp();
    m.nc.ApplyLocalLock(kOn, kServer);
    m.tunnelUp();
    m.tunnelDown();
    m.nc.UndoNetworkChanges();

    // While locked, the DHCP client renews and puts the same default route back, a second
    // link comes up with its own, and a router advertisement adds an IPv6 one.
    m.net.insertRow(original);
    platform::RouteRow second;
    second.nextHop = Ip("10.20.0.1");
    second.ifIndex = 3;
    second.type = platform::kRouteTypeIndirect;
    second.protocol = platform::kRouteProtoNetMgmt;
    second.metric1 = 600;
    m.net.insertRow(second);
    m.net.insertIpv6Route({QStringLiteral("::"), 0, QStringLiteral("fe80::9"), 3, 1024, {}});

    m.nc.ApplyLocalLock(kOn, kServer);
    QVERIFY2(!HasIpv4Default(m), qPrintable(m.table().join(QLatin1Char('\n'))));
    QVERIFY(m.ipv6().isEmpty());
    QCOMPARE(m.nc.lists().defaultGateway, QStringLiteral("192.168.1.1"));

    // The close puts back the machine's route once, and the routes the others added.
    m.nc.RestoreOnClose();
    // The original default was removed twice but is expected once: the first table plus the second
    // link's row. A second copy would make the lists differ in length.
    QStringList expected = initial;
    expected << platform::DescribeRoute(second);
    expected.sort();
    QStringList table = m.table();
    // Both lists are sorted because only the set of routes matters here, not the position at which
    // each one came back.
    table.sort();
    QCOMPARE(table, expected);
    QStringList expectedIpv6 = initialIpv6;
    expectedIpv6 << QStringLiteral("::/0 via fe80::9 if 3 metric 1024");
    QStringList ipv6 = m.ipv6();
    ipv6.sort();
    expectedIpv6.sort();
    QCOMPARE(ipv6, expectedIpv6);
}

// No window system is needed, so a core application is enough. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestNetworkLock)
#include "test_networklock.moc"
