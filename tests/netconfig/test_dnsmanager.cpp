/*
 * Runs the DNS side of the network configuration on a simulated machine and checks which servers
 * it records, which it writes and what it puts back. Tests shape the adapters and routes of their
 * own SimMachine first, since startUp() records the local servers from what it finds then. Changes
 * go in through NetConfig or its dns() part and are read back from the simulated adapters or their
 * list of writes. DnsMode follows along: "1" after startUp() or an undo, "2" once servers have
 * been set. The journal holds the earlier state of changed adapters until the undo.
 */
#include "simmachine.h"

#include <QTest>

using namespace lumvex;
using namespace lumvex::test;

namespace {

const QString kGoogle = QStringLiteral("8.8.8.8,8.8.4.4");

// A second adapter listed before eth0 whose first gateway is not the default one.
void AddAdapterListedFirst(SimMachine& m, const char* address, const char* gateway)
{
    m.net.addInterface(
        {QStringLiteral("eth1"), 1, QByteArray::fromHex("020000000001"), {{Ip(address), 24}}});
    platform::RouteRow r;
    r.destination = Ip("10.0.0.0");
    r.mask = Ip("255.0.0.0");
    r.nextHop = Ip(gateway);
    r.ifIndex = 1;
    r.type = platform::kRouteTypeIndirect;
    m.net.insertRow(r);
}

} // namespace

class TestDnsManager : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void recordLocalDns_data();
    void recordLocalDns();
    void connectAndDisconnectPutTheServersBack_data();
    void connectAndDisconnectPutTheServersBack();
    void noChoiceChangesNothing();
    void setLocalDnsArguments();
    void tunnelAdapterIsFoundByItsExactAddress_data();
    void tunnelAdapterIsFoundByItsExactAddress();
    void dnsChangesAreJournaledUntilRestored();
};

void TestDnsManager::recordLocalDns_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("adapter");
    QTest::addColumn<QString>("servers");
    QTest::addColumn<QString>("kind");
    // Learned servers are recorded separated by a space with kind "3", static ones separated by a
    // comma with kind "2".
    QTest::newRow("learned servers") << ""
                                     << "eth0"
                                     << "198.51.100.53 198.51.100.54"
                                     << "3";
    QTest::newRow("static servers win") << "static"
                                        << "eth0"
                                        << "1.1.1.1,9.9.9.9"
                                        << "2";
    QTest::newRow("default gateway on the adapter listed second") << "second"
                                                                  << "eth0"
                                                                  << "198.51.100.53 198.51.100.54"
                                                                  << "3";
    QTest::newRow("no default route: the first row's next hop matches no adapter") << "no-default"
                                                                                   << ""
                                                                                   << ""
                                                                                   << "";
}

void TestDnsManager::recordLocalDns()
{
    QFETCH(QString, setup);
    QFETCH(QString, adapter);
    QFETCH(QString, servers);
    QFETCH(QString, kind);
    SimMachine m;
    if (setup == QLatin1String("static"))
        m.dns.setAdapter(QStringLiteral("eth0"),
                         {QStringLiteral("1.1.1.1,9.9.9.9"), QStringLiteral("192.168.1.1")});
    if (setup == QLatin1String("second"))
        AddAdapterListedFirst(m, "10.1.0.5", "10.1.0.1");
    // Relies on the default route being the first row of the simulated table.
    if (setup == QLatin1String("no-default"))
        m.net.deleteRow(m.net.rows().at(0));
    // Recording reports success even when no adapter matches; the three state fields are then
    // empty.
    QVERIFY(m.nc.dns().recordLocalDns());
    QCOMPARE(m.state.network.DefaultAdapterId, adapter);
    QCOMPARE(m.state.network.OriginalDnsServers, servers);
    QCOMPARE(m.state.network.OriginalDnsKind, kind);
}

void TestDnsManager::connectAndDisconnectPutTheServersBack_data()
{
    QTest::addColumn<QString>("statics");
    QTest::newRow("static servers") << "1.1.1.1,9.9.9.9";
    // Empty statics mean the adapter has only its learned server. After the undo the static list
    // must be empty again, not filled with 192.168.1.1.
    QTest::newRow("servers from DHCP") << "";
}

void TestDnsManager::connectAndDisconnectPutTheServersBack()
{
    QFETCH(QString, statics);
    SimMachine m;
    // Has to come before startUp(), which records the servers that are to be put back later.
    m.dns.setAdapter(QStringLiteral("eth0"), {statics, QStringLiteral("192.168.1.1")});
    m.startUp();
    m.tunnelUp();
    m.nc.ApplyTunnelDns(kGoogle);
    QCOMPARE(m.state.network.DnsMode, QStringLiteral("2"));
    QCOMPARE(m.dns.adapter(QStringLiteral("eth0")).staticServers, kGoogle);
    // The choice is written to both adapters, the physical one and the tunnel's.
    QCOMPARE(m.dns.adapter(QStringLiteral("ppp0")).staticServers, kGoogle);

    // The tunnel goes first, so the undo runs with ppp0 gone and no client address.
    m.tunnelDown();
    m.nc.UndoNetworkChanges();
    QCOMPARE(m.state.network.DnsMode, QStringLiteral("1"));
    QCOMPARE(m.dns.adapter(QStringLiteral("eth0")).staticServers, statics);
}

void TestDnsManager::noChoiceChangesNothing()
{
    SimMachine m;
    m.startUp();
    m.tunnelUp();
    m.nc.ApplyTunnelDns(QString());
    QVERIFY(m.dns.writes().isEmpty());
    QCOMPARE(m.state.network.DnsMode, QStringLiteral("1"));
}

void TestDnsManager::setLocalDnsArguments()
{
    SimMachine m;
    m.startUp();
    m.state.network.DnsMode = QStringLiteral("1");
    m.nc.dns().setLocalDns(QString());
    QCOMPARE(m.state.network.DnsMode, QStringLiteral("1"));
    QVERIFY(m.dns.writes().isEmpty());
    // Unlike the empty string above, the marker causes a write and moves DnsMode to "2". The write
    // reads "eth0=" with nothing after the sign because eth0 had no static servers at the start.
    m.nc.dns().setLocalDns(DnsManager::kRestoreMarker);
    QCOMPARE(m.state.network.DnsMode, QStringLiteral("2"));
    QCOMPARE(m.dns.writes(), QStringList{"eth0="});
}

void TestDnsManager::tunnelAdapterIsFoundByItsExactAddress_data()
{
    QTest::addColumn<QString>("client");
    QTest::addColumn<QStringList>("writes");
    // eth1, listed first, has 10.8.0.66: a client address that is a prefix of it must
    // still select the tunnel.
    QTest::newRow("prefix of another adapter's address")
        << "10.8.0.6" << QStringList{"ppp0=8.8.8.8,8.8.4.4"};
    // Nothing is written, yet DnsMode still becomes "2": the mode does not depend on an adapter
    // being found.
    QTest::newRow("no client address selects no adapter") << "" << QStringList{};
}

void TestDnsManager::tunnelAdapterIsFoundByItsExactAddress()
{
    QFETCH(QString, client);
    QFETCH(QStringList, writes);
    SimMachine m;
    AddAdapterListedFirst(m, "10.8.0.66", "10.8.0.1");
    m.startUp();
    m.tunnelUp();
    m.clientAddress = client;
    m.nc.dns().setTunnelDns(kGoogle);
    QCOMPARE(m.dns.writes(), writes);
    QCOMPARE(m.state.network.DnsMode, QStringLiteral("2"));
}

void TestDnsManager::dnsChangesAreJournaledUntilRestored()
{
    SimMachine m;
    m.dns.setAdapter(QStringLiteral("eth0"), {QStringLiteral("1.1.1.1"), QString()});
    m.startUp();
    m.tunnelUp();
    m.nc.ApplyTunnelDns(kGoogle);
    // One record for eth0 and one for ppp0.
    QCOMPARE(JournalCount(m.store, "dns"), 2);
    // The state recorded is the one before the first change.
    QVERIFY(ParseJournalFile(*m.store.bytes)->record.dns.at(0).state.contains("1.1.1.1"));
    m.tunnelDown();
    m.nc.UndoNetworkChanges();
    // Both records go, including the one for ppp0, which no longer exists at this point.
    QCOMPARE(JournalCount(m.store, "dns"), 0);
}

QTEST_GUILESS_MAIN(TestDnsManager)
#include "test_dnsmanager.moc"
