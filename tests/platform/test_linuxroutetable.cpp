/*
 * Reads, adds, deletes and restores kernel routes, and lists adapters and neighbours, against a
 * real kernel inside a network namespace. init() builds a fresh lab and enters its client
 * namespace before each test, so m_table and the ip commands work on the same routing state;
 * cleanup() leaves it before the lab goes. A test changes routes from one side, the ip tool or the
 * table, and checks them from the other. Rows that readRows() returns carry a record of the
 * kernel's route, which later deletes and restores use to name exactly that route.
 */
#include "netlab.h"
#include "platform/ipv4.h"
#include "platform/linux/linuxadapters.h"
#include "platform/linux/linuxroutetable.h"
#include "skip.h"

#include <QTest>
#include <memory>

using namespace lumvex;
using namespace lumvex::platform;
using namespace lumvex::test;

namespace {

// The text must be a valid dotted address, because the parse result is dereferenced without a
// check.
quint32 Ip(const QString& text)
{
    return *ParseDottedIPv4(text);
}

// One route per line, so a caller can split the text and compare whole lines, or print it when a
// check fails.
QString Describe(const QList<RouteRow>& rows)
{
    QStringList out;
    for (const RouteRow& r : rows)
        out << DescribeRoute(r);
    return out.join(QLatin1Char('\n'));
}

} // namespace

// The Linux routing table and adapters against the kernel, in a namespace made per test.
class TestLinuxRouteTable : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void rowsReadFromTheKernel_data();
    void rowsReadFromTheKernel();
    void createThenDelete_data();
    void createThenDelete();
    void deletionMatchesWholeRowsWithWildcards();
    void deletionWithRecordTakesOnlyThatRoute();
    void restoredRowIsTheRouteThatWasDeleted();
    void ipv6DefaultRoutesComeBackExactly();
    void adaptersAndNeighbours();

private:
    int ifIndex(const QString& name);

    // Splits at each single space: an argument cannot hold a space, and a doubled space would pass
    // an empty argument to ip.
    void ip(const QString& command) { m_lab->client().ip(command.split(QLatin1Char(' '))); }

    std::unique_ptr<NetLab> m_lab;
    // One object serves all the tests while the namespace changes under it, so each call has to
    // reach the kernel of the namespace the thread is in at that moment, not the one it was
    // constructed in.
    LinuxRouteTable m_table;
};

void TestLinuxRouteTable::initTestCase()
{
    // Making namespaces needs root, so this is settled once, before init() builds the first lab.
    requireRoot(QStringLiteral("Linux routing table tests"));
}

void TestLinuxRouteTable::init()
{
    m_lab = std::make_unique<NetLab>(QStringLiteral("rt"));
    m_lab->client().enter();
}

// Qt Test runs this after a failed check too, so a failing test does not leave the thread in its
// namespace. The thread has to leave before the lab that owns the namespace is destroyed.
void TestLinuxRouteTable::cleanup()
{
    m_lab->client().leave();
    m_lab.reset();
}

// Asks the adapter list afresh on each call, since an index is good only in the namespace of the
// running test. Gives -1 for an unknown name, and also for loopback, which the list leaves out.
int TestLinuxRouteTable::ifIndex(const QString& name)
{
    const auto adapters = LinuxAdapters(m_table).listAdapters();
    for (const AdapterInfo& a : *adapters)
        if (a.name == name)
            return int(a.index);
    return -1;
}

void TestLinuxRouteTable::rowsReadFromTheKernel_data()
{
    QTest::addColumn<QString>("command"); // added with `ip route`, empty for the lab as is
    QTest::addColumn<QString>("row");     // with IF standing for veth0's index
    QTest::newRow("static default route: indirect, network management")
        << ""
        << "0.0.0.0/0.0.0.0 via 10.77.0.1 if IF type 4 proto 3 metric 0";
    QTest::newRow("subnet route: direct, local, next hop its own address")
        << ""
        << "10.77.0.0/255.255.255.0 via 10.77.0.2 if IF type 3 proto 2 metric 0";
    // Boot and static both become protocol 3, so the row's fields cannot tell them apart.
    // deletionWithRecordTakesOnlyThatRoute() builds on this.
    QTest::newRow("boot protocol reads as network management")
        << "add 172.20.0.0/16 via 10.77.0.1 proto boot metric 7"
        << "172.20.0.0/255.255.0.0 via 10.77.0.1 if IF type 4 proto 3 metric 7";
    // The 19 is the row's own numbering. Linux numbers dhcp 16, so the protocol is translated and
    // not copied.
    QTest::newRow("dhcp protocol is 19")
        << "add 172.21.0.0/16 via 10.77.0.1 proto dhcp"
        << "172.21.0.0/255.255.0.0 via 10.77.0.1 if IF type 4 proto 19 metric 0";
    // A number the table does not know is not passed through: 99 comes out as 1.
    QTest::newRow("unknown protocol reads as other")
        << "add 172.22.0.0/16 via 10.77.0.1 proto 99"
        << "172.22.0.0/255.255.0.0 via 10.77.0.1 if IF type 4 proto 1 metric 0";
    // There is neither a gateway nor a source address here, so nothing can fill the next hop and
    // it stays 0.0.0.0.
    QTest::newRow("on-link route without source")
        << "add 172.23.0.0/16 dev veth0 proto static"
        << "172.23.0.0/255.255.0.0 via 0.0.0.0 if IF type 3 proto 3 metric 0";
    // A blackhole belongs to no interface, so the row says "if 0" outright and the replacement of
    // "if IF" finds nothing in it.
    QTest::newRow("blackhole is invalid")
        << "add blackhole 172.24.0.0/16"
        << "172.24.0.0/255.255.0.0 via 0.0.0.0 if 0 type 2 proto 3 metric 0";
}

void TestLinuxRouteTable::rowsReadFromTheKernel()
{
    QFETCH(QString, command);
    QFETCH(QString, row);
    if (!command.isEmpty())
        ip(QStringLiteral("route ") + command);
    // Qt Test calls the _data function before init(), when no lab exists yet, so the interface
    // index can only be filled in here.
    row.replace(QLatin1String("if IF"),
                QStringLiteral("if %1").arg(ifIndex(QStringLiteral("veth0"))));
    const auto rows = m_table.readRows();
    QVERIFY(rows);
    // Compares whole lines: a plain substring search would let "metric 7" pass for a row with
    // metric 70. It also proves the list is not empty before first() is used.
    QVERIFY2(Describe(*rows).split(QLatin1Char('\n')).contains(row), qPrintable(Describe(*rows)));
    // Sorted by destination: the default route first.
    QCOMPARE(rows->first().destination, 0u);
    // Equal neighbours are allowed, as several routes may share one destination.
    for (qsizetype i = 1; i < rows->size(); ++i)
        QVERIFY(rows->at(i - 1).destination <= rows->at(i).destination);
}

void TestLinuxRouteTable::createThenDelete_data()
{
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("nextHop");
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("status");     // RouteStatus of the create
    QTest::addColumn<QString>("listed"); // `ip route` line afterwards, empty when none
    QTest::newRow("host route through the gateway")
        << "203.0.113.10"
        << "255.255.255.255"
        << "10.77.0.1"
        << "veth0" << int(RouteStatus::Ok) << "203.0.113.10 via 10.77.0.1 dev veth0 proto static";
    // The next hop is veth0's own address, which asks for an on-link route: no "via" in the
    // listing, but link scope and that address as the source.
    QTest::newRow("on-link through the interface's own address")
        << "172.30.0.0"
        << "255.255.0.0"
        << "10.77.0.2"
        << "veth0" << int(RouteStatus::Ok)
        << "172.30.0.0/16 dev veth0 proto static scope link src 10.77.0.2";
    // Exclusive: what the caller did not make is never its to undo.
    QTest::newRow("same destination and metric, other next hop: refused")
        << "0.0.0.0"
        << "0.0.0.0"
        << "10.77.0.5"
        << "veth0" << int(RouteStatus::Exists) << "";
    QTest::newRow("exact duplicate") << "0.0.0.0"
                                     << "0.0.0.0"
                                     << "10.77.0.1"
                                     << "veth0" << int(RouteStatus::Exists) << "";
    QTest::newRow("mask with holes") << "172.31.0.0"
                                     << "255.0.255.0"
                                     << "10.77.0.1"
                                     << "veth0" << int(RouteStatus::Invalid) << "";
    QTest::newRow("address outside its prefix") << "172.31.0.1"
                                                << "255.255.0.0"
                                                << "10.77.0.1"
                                                << "veth0" << int(RouteStatus::Invalid) << "";
    QTest::newRow("gateway not on the interface") << "172.31.0.0"
                                                  << "255.255.0.0"
                                                  << "10.5.5.5"
                                                  << "veth0" << int(RouteStatus::Invalid) << "";
    // An empty device makes the test use an index that no interface has.
    QTest::newRow("no such interface") << "172.31.0.0"
                                       << "255.255.0.0"
                                       << "10.77.0.1"
                                       << "" << int(RouteStatus::NoInterface) << "";
}

void TestLinuxRouteTable::createThenDelete()
{
    QFETCH(QString, destination);
    QFETCH(QString, mask);
    QFETCH(QString, nextHop);
    QFETCH(QString, device);
    QFETCH(int, status);
    QFETCH(QString, listed);
    // The listing to come back to, both after a refused create and after the created route is
    // deleted.
    const QStringList before = m_lab->routes4();

    RouteRow row;
    row.destination = Ip(destination);
    row.mask = Ip(mask);
    row.nextHop = Ip(nextHop);
    row.ifIndex = device.isEmpty() ? 9999u : quint32(ifIndex(device));
    // Each case asks for a direct route, yet the first one expects a route via a gateway: the next
    // hop decides what is made, not this type.
    row.type = kRouteTypeDirect;
    row.protocol = kRouteProtoNetMgmt;
    // The record told at the creation is the one the table reads back.
    QByteArray record = "stale";
    QCOMPARE(int(m_table.createRowTellingRecord(row, &record)), status);
    if (status != int(RouteStatus::Ok)) {
        // The record went in as "stale", so an empty one shows that a refused create clears it and
        // does not just leave it alone.
        QVERIFY(record.isEmpty());
        QCOMPARE(m_lab->routes4(), before);
        return;
    }
    QVERIFY2(m_lab->routes4().contains(listed), qPrintable(m_lab->routes4().join('\n')));

    // Deleting the row as it reads back takes exactly that route away.
    const auto rows = m_table.readRows();
    // Matches on destination and next hop only, since the type read back can differ from the one
    // requested: the gateway route was asked for as direct but reads as indirect.
    const auto it = std::find_if(rows->begin(), rows->end(), [&](const RouteRow& r) {
        return r.destination == row.destination && r.nextHop == row.nextHop;
    });
    QVERIFY(it != rows->end());
    // Compared as hex so that a mismatch prints readably.
    QCOMPARE(record.toHex(), it->record.toHex());
    QCOMPARE(m_table.deleteRow(*it), RouteStatus::Ok);
    QCOMPARE(m_lab->routes4(), before);
    // The same row a second time must find nothing, and must not fall back to another route.
    QCOMPARE(m_table.deleteRow(*it), RouteStatus::NotFound);
}

// The request has no record, so the fields decide. The route reads as type 4, protocol 19, metric
// 5: a direct type fails, then metric 6 fails, then metric 5 with type and protocol 0 takes it.
void TestLinuxRouteTable::deletionMatchesWholeRowsWithWildcards()
{
    ip(QStringLiteral("route add 172.25.0.0/16 via 10.77.0.1 proto dhcp metric 5"));
    const QStringList withRoute = m_lab->routes4();
    RouteRow request;
    request.destination = Ip(QStringLiteral("172.25.0.0"));
    request.mask = Ip(QStringLiteral("255.255.0.0"));
    request.nextHop = Ip(QStringLiteral("10.77.0.1"));
    request.ifIndex = quint32(ifIndex(QStringLiteral("veth0")));
    request.metric1 = 5;
    request.type = kRouteTypeDirect; // the route is indirect: no match
    QCOMPARE(m_table.deleteRow(request), RouteStatus::NotFound);
    request.type = 0;
    request.metric1 = 6; // another metric: no match
    QCOMPARE(m_table.deleteRow(request), RouteStatus::NotFound);
    // Neither of the two failed requests may have taken a route away.
    QCOMPARE(m_lab->routes4(), withRoute);
    request.metric1 = 5; // type and protocol 0 match any
    QCOMPARE(m_table.deleteRow(request), RouteStatus::Ok);
    QVERIFY(!m_lab->routes4().join('\n').contains(QLatin1String("172.25.0.0")));
}

void TestLinuxRouteTable::deletionWithRecordTakesOnlyThatRoute()
{
    // Two routes that read as the same row (boot and static both read as network
    // management): the record names one of them.
    ip(QStringLiteral("route append default via 10.77.0.1 dev veth0 proto boot"));
    const auto rows = m_table.readRows();
    QVERIFY(rows);
    QList<RouteRow> defaults;
    for (const RouteRow& r : *rows)
        if (r.destination == 0 && r.mask == 0)
            defaults << r;
    QCOMPARE(defaults.size(), 2);
    QVERIFY(SameRoute(defaults.at(0), defaults.at(1)));
    // Both rows look alike, so the ip listing has to tell which is which. This counts on
    // readRows() keeping routes with equal destinations in the order in which ip lists them.
    const bool firstIsBoot = m_lab->routes4().first().contains(QLatin1String("proto boot"));
    RouteRow boot = defaults.at(firstIsBoot ? 0 : 1);
    // Without the record both would match; as read, only the boot route goes.
    boot.type = 0;
    boot.protocol = 0;
    QCOMPARE(m_table.deleteRow(boot), RouteStatus::Ok);
    const QString left = m_lab->routes4().join(QLatin1Char('\n'));
    QVERIFY2(left.contains(QLatin1String("default via 10.77.0.1 dev veth0 proto static")),
             qPrintable(left));
    QVERIFY2(!left.contains(QLatin1String("proto boot")), qPrintable(left));
}

void TestLinuxRouteTable::restoredRowIsTheRouteThatWasDeleted()
{
    // The mtu, and the difference between dhcp's source and plain fields, do not show in a
    // described row, so a route rebuilt from those fields alone would not match the listing
    // afterwards.
    ip(QStringLiteral("route replace default via 10.77.0.1 dev veth0 proto dhcp src 10.77.0.2 "
                      "metric 0 mtu 1400"));
    const QStringList before = m_lab->routes4();
    // Rows are sorted by destination, so the default route comes first.
    const RouteRow def = m_table.readRows()->first();
    QCOMPARE(def.destination, 0u);
    QVERIFY(!def.record.isEmpty());
    QCOMPARE(m_table.deleteRow(def), RouteStatus::Ok);
    QVERIFY(m_lab->routes4() != before);
    QCOMPARE(m_table.restoreRow(def), RouteStatus::Ok);
    QCOMPARE(m_lab->routes4(), before);
    // Restoring is exclusive like creating: a route that is already back is reported and not
    // doubled.
    QCOMPARE(m_table.restoreRow(def), RouteStatus::Exists);
}

void TestLinuxRouteTable::ipv6DefaultRoutesComeBackExactly()
{
    // Joins the lab's own default route via fd00:77::1, which has metric 1024. The preference has
    // to survive the delete and restore as well.
    ip(QStringLiteral("-6 route add default via fd00:77::9 dev veth0 metric 2048 pref high"));
    const QStringList before = m_lab->routes6();
    const auto defaults = m_table.readIpv6DefaultRoutes();
    QVERIFY(defaults);
    QCOMPARE(defaults->size(), 2);
    QCOMPARE(defaults->at(0).nextHop, QStringLiteral("fd00:77::1"));
    QCOMPARE(defaults->at(0).metric, 1024u);
    // Both go before either is put back, so the empty list in between proves that the restore
    // brings them back.
    for (const Ipv6Route& r : *defaults)
        QCOMPARE(m_table.deleteIpv6Route(r), RouteStatus::Ok);
    QVERIFY(m_table.readIpv6DefaultRoutes()->isEmpty());
    for (const Ipv6Route& r : *defaults)
        QCOMPARE(m_table.restoreIpv6Route(r), RouteStatus::Ok);
    QCOMPARE(m_lab->routes6(), before);
}

void TestLinuxRouteTable::adaptersAndNeighbours()
{
    // A second gateway on veth0 from a route that is not the default: the adapter's gateways are
    // gathered from such routes too.
    ip(QStringLiteral("route add 172.26.0.0/16 via 10.77.0.3"));
    // A permanent entry is there without any traffic and is the kind that should read as static.
    ip(QStringLiteral("neigh add 10.77.0.1 lladdr 02:00:00:00:77:01 dev veth0 nud permanent"));
    LinuxAdapters adapters(m_table);
    const auto list = adapters.listAdapters();
    QVERIFY(list);
    QStringList names;
    for (const AdapterInfo& a : *list)
        names << a.name;
    QCOMPARE(names, (QStringList{"veth0", "ppp0"})); // loopback left out, by index

    const AdapterInfo& veth = list->at(0);
    QString linkLine;
    m_lab->client().exec({QStringLiteral("ip"), QStringLiteral("-br"), QStringLiteral("link"),
                          QStringLiteral("show"), QStringLiteral("veth0")},
                         &linkLine);
    // The brief listing has name, state and address, so field 2 is the address. 02:00:00:00:77:01
    // would become 02-00-00-00-77-01, the form FormatHardwareAddress() gives.
    const QString mac = linkLine.simplified()
                            .split(QLatin1Char(' '))
                            .value(2)
                            .toUpper()
                            .replace(QLatin1Char(':'), QLatin1Char('-'));
    QCOMPARE(FormatHardwareAddress(veth.hardwareAddress), mac);
    QCOMPARE(veth.ipv4Addresses, QStringList{"10.77.0.2"});
    QCOMPARE(veth.gateways, (QStringList{"10.77.0.1", "10.77.0.3"}));

    const AdapterInfo& tunnel = list->at(1);
    QVERIFY(tunnel.hardwareAddress.isEmpty());
    QCOMPARE(tunnel.ipv4Addresses, QStringList{"10.99.0.2"});
    QVERIFY(tunnel.gateways.isEmpty());

    const auto neighbours = adapters.readNeighbours();
    QVERIFY(neighbours);
    // The kernel may hold other neighbours as well, so the entry is found by address and not by
    // position.
    const auto gw =
        std::find_if(neighbours->begin(), neighbours->end(), [](const NeighbourEntry& n) {
            return n.address == Ip(QStringLiteral("10.77.0.1"));
        });
    QVERIFY(gw != neighbours->end());
    QCOMPARE(gw->ifIndex, veth.index);
    QCOMPARE(gw->type, NeighbourType::Static);
    QCOMPARE(FormatHardwareAddress(gw->hardwareAddress), QStringLiteral("02-00-00-00-77-01"));
}

QTEST_GUILESS_MAIN(TestLinuxRouteTable)
#include "test_linuxroutetable.moc"
