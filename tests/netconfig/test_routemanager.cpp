/*
 * Exercises RouteManager on a simulated routing table: finding the gateway and its interface,
 * adding the bypass route, and choosing which rows to delete. The gateway read from the table
 * leads to an interface index, and both end up in the added row. Removal runs the other way, from
 * a list of entries to the matching rows. Besides the final table, the tests look at the recorded
 * create and delete requests and at the journal, because a request can be made without changing
 * any row.
 */
#include "simmachine.h"

#include <QTest>

using namespace lumvex;
using namespace lumvex::test;
using platform::RouteRow;

namespace {

// Builds a full-mask row with the indirect type and the network management protocol. Tests that
// need another mask, type or protocol change the field afterwards.
RouteRow HostRoute(const char* dest, const char* hop, quint32 ifIndex, quint32 metric = 0)
{
    RouteRow r;
    r.destination = Ip(dest);
    r.mask = 0xFFFFFFFFu;
    r.nextHop = Ip(hop);
    r.ifIndex = ifIndex;
    r.type = platform::kRouteTypeIndirect;
    r.protocol = platform::kRouteProtoNetMgmt;
    r.metric1 = metric;
    return r;
}

// An entry is text: destination, mask and gateway. Removal is expected to match on the first of
// them, as removalGoesByDestinationOnly checks.
RouteEntries OneEntry(const QString& dest)
{
    return {{dest, QStringLiteral("255.255.255.255"), QStringLiteral("192.168.1.1")}};
}

} // namespace

class TestRouteManager : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readDefaultGateway_data();
    void readDefaultGateway();
    void interfaceIndexForGateway_data();
    void interfaceIndexForGateway();
    void bypassRouteTakesTemplateFields();
    void bypassRouteNotAddedWithoutAddressOrTable_data();
    void bypassRouteNotAddedWithoutAddressOrTable();
    void removalGoesByDestinationOnly();
    void removalPassesHighTypeAndProtocolAsZero_data();
    void removalPassesHighTypeAndProtocolAsZero();
    void duplicateEntriesTryTheRowTwice();
    void bypassRouteIsJournaledUntilRemoved();
};

// Each row changes at most one thing: the default route is dropped or the table is emptied, never
// both.
void TestRouteManager::readDefaultGateway_data()
{
    QTest::addColumn<bool>("dropDefault");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<QString>("gateway");
    QTest::newRow("default route") << false << false << "192.168.1.1";
    // Without a default route the first row sorts first: here the lock's host route to a
    // DNS server, whose next hop is the gateway again.
    QTest::newRow("no default route: first row's next hop") << true << false << "192.168.1.1";
    QTest::newRow("empty table") << false << true << "";
}

void TestRouteManager::readDefaultGateway()
{
    QFETCH(bool, dropDefault);
    QFETCH(bool, empty);
    QFETCH(QString, gateway);
    SimMachine m;
    if (dropDefault) {
        const auto rows = m.net.rows();
        m.net.deleteRow(*std::find_if(rows.begin(), rows.end(),
                                      [](const RouteRow& r) { return r.destination == 0; }));
        m.net.insertRow(HostRoute("8.8.8.8", "192.168.1.1", 2));
        QCOMPARE(m.net.rows().first().destination, Ip("8.8.8.8"));
    }
    if (empty)
        m.net.removeInterface(platform::SimNetwork::kDefaultIfIndex);
    QCOMPARE(m.nc.routes().ReadDefaultGateway(), gateway);
}

// The rows give the order of the search: a usable neighbour entry for the gateway, then a subnet
// route that contains it, and otherwise kUnknownInterfaceIndex.
void TestRouteManager::interfaceIndexForGateway_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<quint32>("index");
    QTest::newRow("neighbour entry") << ""
                                     << "192.168.1.1" << 2u;
    // The subnet route points to interface 2 and the neighbour entry to 7, so an answer of 7 can
    // only come from the neighbour entry.
    QTest::newRow("neighbour wins over the subnet route") << "neighbour-on-7"
                                                          << "192.168.1.1" << 7u;
    // The entry on interface 5 is marked Invalid, so the search goes on to the subnet route on
    // interface 2.
    QTest::newRow("unresolved neighbour is skipped for the subnet route") << "invalid-neighbour"
                                                                          << "192.168.1.1" << 2u;
    QTest::newRow("no neighbour: the subnet that contains it") << ""
                                                               << "192.168.1.77" << 2u;
    QTest::newRow("a tunnel's default route does not contain it")
        << "tunnel"
        << "172.16.5.1" << kUnknownInterfaceIndex;
    QTest::newRow("unreachable gateway") << ""
                                         << "10.9.9.9" << kUnknownInterfaceIndex;
    QTest::newRow("empty gateway") << ""
                                   << "" << kUnknownInterfaceIndex;
}

void TestRouteManager::interfaceIndexForGateway()
{
    QFETCH(QString, setup);
    QFETCH(QString, gateway);
    QFETCH(quint32, index);
    SimMachine m;
    if (setup == QLatin1String("neighbour-on-7")) {
        // Starting from a bare network drops the standard neighbour entries, one of which would
        // already answer for 192.168.1.1.
        m.net = platform::SimNetwork::bare();
        m.net.addInterface({QStringLiteral("eth0"), 2, {}, {{Ip("192.168.1.100"), 24}}});
        m.net.addNeighbour({7, Ip("192.168.1.1"), {}, platform::NeighbourType::Static});
    } else if (setup == QLatin1String("invalid-neighbour")) {
        m.net = platform::SimNetwork::bare();
        m.net.addInterface({QStringLiteral("eth0"), 2, {}, {{Ip("192.168.1.100"), 24}}});
        m.net.addNeighbour({5, Ip("192.168.1.1"), {}, platform::NeighbourType::Invalid});
    } else if (setup == QLatin1String("tunnel")) {
        // The other setups leave the standard machine as it is; this one only adds the tunnel's
        // routes.
        m.tunnelUp();
    }
    QCOMPARE(m.nc.routes().InterfaceIndexFor(gateway), index);
}

// Preparing and adding are two steps. The first notes the gateway and its interface index in the
// lists, and the second creates the row that carries them.
void TestRouteManager::bypassRouteTakesTemplateFields()
{
    SimMachine m;
    m.nc.routes().PrepareBypassRoute();
    QCOMPARE(m.nc.lists().defaultGateway, QStringLiteral("192.168.1.1"));
    QCOMPARE(m.nc.lists().defaultInterfaceIndex, 2u);
    m.nc.routes().AddBypassRoute();

    const auto rows = m.net.rows();
    const auto it = std::find_if(rows.begin(), rows.end(), [](const RouteRow& r) {
        return r.destination == Ip("203.0.113.200");
    });
    // Must hold before the iterator is dereferenced for the text comparison.
    QVERIFY(it != rows.end());
    // The text covers the whole row at once. The test passes in no type, protocol or metric, so
    // the values 4, 3 and 100 have to come from RouteManager.
    QCOMPARE(platform::DescribeRoute(*it),
             QStringLiteral("203.0.113.200/255.255.255.255 via 192.168.1.1 if 2 type 4 "
                            "proto 3 metric 100"));
}

// Each row leaves one precondition unmet and the other intact, so a failure points to the check
// that is missing.
void TestRouteManager::bypassRouteNotAddedWithoutAddressOrTable_data()
{
    QTest::addColumn<QString>("bypass");
    QTest::addColumn<bool>("emptyTable");
    QTest::newRow("empty bypass address") << "" << false;
    QTest::newRow("empty routing table") << "203.0.113.200" << true;
}

void TestRouteManager::bypassRouteNotAddedWithoutAddressOrTable()
{
    QFETCH(QString, bypass);
    QFETCH(bool, emptyTable);
    SimMachine m;
    m.state.login.BypassAddress = bypass;
    if (emptyTable) {
        m.net = platform::SimNetwork::bare();
        // The interface has no address and so brings no subnet route; the table stays empty.
        m.net.addInterface({QStringLiteral("eth0"), 2, {}, {}});
    }
    const QStringList before = m.table();
    m.nc.ApplyBypassRoute(0);
    QCOMPARE(m.table(), before);
    // The table alone would not tell a refused request from one never made. The empty list shows
    // that no creation was attempted.
    QVERIFY(m.net.createRequests().isEmpty());
    // The connect command still counts the route as applied.
    QVERIFY(m.state.network.BypassRouteApplied);
}

// Removal matches the destination and ignores mask, gateway and metric, so it also takes rows that
// RouteManager did not add.
void TestRouteManager::removalGoesByDestinationOnly()
{
    SimMachine m;
    m.nc.ApplyBypassRoute(0);
    // The user's own routes to the same address, with another mask and another gateway.
    RouteRow other = HostRoute("203.0.113.200", "192.168.1.254", 2, 5);
    // This row shares only the destination with the bypass route: the mask is one bit shorter, the
    // gateway ends in 254 and the metric is 5. It has to go all the same.
    other.mask = Ip("255.255.255.254");
    m.net.insertRow(other);
    m.net.insertRow(HostRoute("203.0.113.201", "192.168.1.254", 2));

    m.nc.routes().RemoveBypassRoute();
    const QStringList after = m.table();
    // The slash ends the address, so the search finds a destination and not a next hop or the
    // start of a longer number.
    QVERIFY(!after.join(QLatin1Char('\n')).contains(QLatin1String("203.0.113.200/")));
    QVERIFY(after.join(QLatin1Char('\n')).contains(QLatin1String("203.0.113.201/")));
}

// The rows sit on both sides of the limits: type 4 and protocol 18 are passed on, 5 and 19 become
// 0. The two fields are treated separately, so one can be zeroed while the other keeps its value.
void TestRouteManager::removalPassesHighTypeAndProtocolAsZero_data()
{
    QTest::addColumn<quint32>("type");
    QTest::addColumn<quint32>("protocol");
    QTest::addColumn<quint32>("passedType");
    QTest::addColumn<quint32>("passedProtocol");
    QTest::newRow("type 4, protocol 18 pass unchanged") << 4u << 18u << 4u << 18u;
    QTest::newRow("type 5 passes as 0") << 5u << 3u << 0u << 3u;
    QTest::newRow("protocol 19 passes as 0") << 3u << 19u << 3u << 0u;
    QTest::newRow("both high") << 7u << 10002u << 0u << 0u;
}

void TestRouteManager::removalPassesHighTypeAndProtocolAsZero()
{
    QFETCH(quint32, type);
    QFETCH(quint32, protocol);
    QFETCH(quint32, passedType);
    QFETCH(quint32, passedProtocol);
    SimMachine m;
    RouteRow row = HostRoute("198.18.0.1", "192.168.1.1", 2);
    row.type = type;
    row.protocol = protocol;
    // The table holds the row with its real type and protocol; only the delete request carries the
    // changed ones. The last check shows that the row still goes although the two differ.
    m.net.insertRow(row);

    m.nc.routes().RemoveRouteList(OneEntry(QStringLiteral("198.18.0.1")),
                                  RouteManager::Removal::OwnRoutes);
    QCOMPARE(m.net.deleteRequests().size(), 1);
    QCOMPARE(m.net.deleteRequests().first().type, passedType);
    QCOMPARE(m.net.deleteRequests().first().protocol, passedProtocol);
    QVERIFY(!m.table().join(QLatin1Char('\n')).contains(QLatin1String("198.18.0.1/")));
}

// Two equal entries and one matching row give two delete requests. The second attempt must neither
// disturb other rows nor journal the route again, or a later restore would have it twice.
void TestRouteManager::duplicateEntriesTryTheRowTwice()
{
    SimMachine m;
    m.net.insertRow(HostRoute("198.18.0.1", "192.168.1.1", 2));
    RouteEntries list = OneEntry(QStringLiteral("198.18.0.1"));
    list.append(list.first());
    // The row is already inserted, so the table to expect is taken from a fresh machine instead of
    // a snapshot of this one.
    const QStringList expected = [&] {
        SimMachine clean;
        return clean.table();
    }();

    m.nc.routes().RemoveRouteList(list, RouteManager::Removal::MachineRoutes);
    QCOMPARE(m.net.deleteRequests().size(), 2);
    QCOMPARE(m.table(), expected);
    // The row was journaled once, as removed.
    QCOMPARE(JournalCount(m.store, "removedRoutes"), 1);
}

// The journal entry lives exactly as long as the route. After the removal the store holds no
// bytes, rather than an empty list of added routes.
void TestRouteManager::bypassRouteIsJournaledUntilRemoved()
{
    SimMachine m;
    m.nc.ApplyBypassRoute(0);
    QCOMPARE(JournalCount(m.store, "addedRoutes"), 1);
    m.nc.routes().RemoveBypassRoute();
    QVERIFY(!m.store.bytes);
}

QTEST_GUILESS_MAIN(TestRouteManager)
#include "test_routemanager.moc"
