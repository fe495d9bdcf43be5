/*
 * Table-driven tests hand raw arguments to CheckRoute, CheckIpv6DefaultRoute, CheckAdapter and
 * CheckDnsServers and look at the variant each one returns. An ArgumentError is shortened by
 * Outcome() and compared with the row's outcome column; an accepted value is compared with the
 * input or with the form the check should have given it. Machine() supplies the interfaces that
 * count as present, and Route() a route that passes and is altered one row at a time. Nothing here
 * touches the real network.
 */
#include "helper/argumentcheck.h"
#include "platform/ipv4.h"

#include <QMetaType>
#include <QTest>

// Lets RouteArguments travel through a QTest column as a QVariant. The macro has to stand outside
// any namespace and ahead of the addColumn and QFETCH calls that use the type.
Q_DECLARE_METATYPE(lumvex::helper::RouteArguments)

using namespace lumvex;
using namespace lumvex::helper;

namespace {

// Only indexes 2 and 9 exist here. Rows that expect "no interface" rely on 77, 65540 and wlan0
// being absent, so adding entries can change what they test.
KnownInterfaces Machine()
{
    KnownInterfaces known;
    known.namesByIndex = {{2, QStringLiteral("eth0")}, {9, QStringLiteral("ppp0")}};
    return known;
}

// The values are given by position and must follow the field order of RouteArguments. This route
// has to stay valid, since the refusal rows are built from it.
RouteArguments Route()
{
    return {QStringLiteral("10.1.0.0"), 16, QStringLiteral("192.168.1.1"), 2, 0, 3, 3, 100};
}

// Keeps only the text before the first colon, which is the argument's name: an error text starting
// "prefixLength:" becomes "invalid prefixLength". The wording after the colon can change without
// breaking a row.
QString Outcome(const ArgumentError& e)
{
    return (e.kind == ArgumentError::Kind::NoSuchInterface ? QStringLiteral("no interface ")
                                                           : QStringLiteral("invalid ")) +
           e.text.section(QLatin1Char(':'), 0, 0);
}

} // namespace

// The service's argument checks: what passes, in which form, and what is refused as what.
class TestArgumentCheck : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void routes_data();
    void routes();
    void ipv6DefaultRoutes_data();
    void ipv6DefaultRoutes();
    void adapters_data();
    void adapters();
    void dnsServers_data();
    void dnsServers();
};

void TestArgumentCheck::routes_data()
{
    QTest::addColumn<RouteArguments>("args");
    QTest::addColumn<QString>("outcome"); // "ok", or how it is refused and which argument

    // Changes a fresh copy of the valid route, so a refusal can be traced to the fields named in
    // that row and rows do not affect each other.
    const auto with = [](auto change) {
        RouteArguments a = Route();
        change(a);
        return a;
    };
    QTest::newRow("a route") << Route() << "ok";
    QTest::newRow("host route, prefix 32")
        << with([](RouteArguments& a) { a.destination = "192.0.2.99", a.prefixLength = 32; })
        << "ok";
    // Index 0 is not in Machine() and still passes: it stands for no interface given, unlike 65540
    // further down.
    QTest::newRow("default route, no interface (deleting an unreachable one)")
        << with([](RouteArguments& a) {
               a.destination = "0.0.0.0", a.prefixLength = 0, a.ifIndex = 0;
           })
        << "ok";
    QTest::newRow("prefix 33") << with([](RouteArguments& a) { a.prefixLength = 33; })
                               << "invalid prefixLength";
    QTest::newRow("prefix 99") << with([](RouteArguments& a) { a.prefixLength = 99; })
                               << "invalid prefixLength";
    QTest::newRow("host bits outside the prefix")
        << with([](RouteArguments& a) { a.destination = "10.1.2.3"; }) << "invalid destination";
    QTest::newRow("destination with a command")
        << with([](RouteArguments& a) { a.destination = "10.1.0.0;reboot"; })
        << "invalid destination";
    QTest::newRow("destination as a name")
        << with([](RouteArguments& a) { a.destination = "example.com"; }) << "invalid destination";
    QTest::newRow("IPv6 destination")
        << with([](RouteArguments& a) { a.destination = "fd00::"; }) << "invalid destination";
    QTest::newRow("huge destination")
        << with([](RouteArguments& a) { a.destination = QString(100000, QLatin1Char('9')); })
        << "invalid destination";
    // U+FF10 is the fullwidth zero, which Unicode classes as a decimal digit. A check built on
    // Unicode digit classes would accept it.
    QTest::newRow("destination with a wide digit")
        << with([](RouteArguments& a) { a.destination = QStringLiteral("10.1.0.\uFF10"); })
        << "invalid destination";
    QTest::newRow("empty next hop")
        << with([](RouteArguments& a) { a.nextHop.clear(); }) << "invalid nextHop";
    QTest::newRow("type 5") << with([](RouteArguments& a) { a.type = 5; }) << "invalid type";
    // 256 is the first value that no longer fits in eight bits; cut to a byte it would turn into
    // 0.
    QTest::newRow("protocol 256") << with([](RouteArguments& a) { a.protocol = 256; })
                                  << "invalid protocol";
    QTest::newRow("policy 256") << with([](RouteArguments& a) { a.policy = 256; })
                                << "invalid policy";
    QTest::newRow("interface the machine lacks")
        << with([](RouteArguments& a) { a.ifIndex = 65540; }) << "no interface ifIndex";
}

void TestArgumentCheck::routes()
{
    QFETCH(RouteArguments, args);
    QFETCH(QString, outcome);

    const auto checked = CheckRoute(args, Machine());
    if (const auto* error = std::get_if<ArgumentError>(&checked)) {
        // Outcome() never yields "ok", so a refusal in a row that expects success fails here.
        QCOMPARE(Outcome(*error), outcome);
        return;
    }
    // Reached only when the route was accepted, so a row that expected a refusal fails here.
    QCOMPARE(QStringLiteral("ok"), outcome);
    const platform::RouteRow& row = std::get<platform::RouteRow>(checked);
    QCOMPARE(
        platform::DescribeRoute(row),
        QStringLiteral("%1/%2 via %3 if %4 type %5 proto %6 metric %7")
            .arg(args.destination,
                 platform::FormatDottedIPv4(platform::MaskOfPrefixLength(int(args.prefixLength))),
                 args.nextHop)
            .arg(args.ifIndex)
            .arg(args.type)
            .arg(args.protocol)
            .arg(args.metric));
}

void TestArgumentCheck::ipv6DefaultRoutes_data()
{
    QTest::addColumn<QString>("nextHop");
    QTest::addColumn<uint>("ifIndex");
    QTest::addColumn<QString>("outcome"); // the next hop as used, or the refusal

    QTest::newRow("through a gateway") << "fe80::1" << 2u << "fe80::1";
    QTest::newRow("written long") << "fe80:0:0:0:0:0:0:1" << 2u << "fe80::1";
    // An empty next hop is valid here, while CheckRoute refuses one.
    QTest::newRow("without gateway") << "" << 9u << "";
    // The interface is given by index alone, so a scope suffix is refused even when it names the
    // same interface.
    QTest::newRow("gateway with a scope") << "fe80::1%eth0" << 2u << "invalid nextHop";
    QTest::newRow("gateway with a command") << "fe80::1 dev lo" << 2u << "invalid nextHop";
    QTest::newRow("IPv4 gateway") << "192.168.1.1" << 2u << "invalid nextHop";
    QTest::newRow("interface the machine lacks") << "fe80::1" << 77u << "no interface ifIndex";
}

void TestArgumentCheck::ipv6DefaultRoutes()
{
    QFETCH(QString, nextHop);
    QFETCH(uint, ifIndex);
    QFETCH(QString, outcome);

    const auto checked = CheckIpv6DefaultRoute({nextHop, ifIndex, 1024}, Machine());
    if (const auto* error = std::get_if<ArgumentError>(&checked)) {
        QCOMPARE(Outcome(*error), outcome);
        return;
    }
    const platform::Ipv6Route& route = std::get<platform::Ipv6Route>(checked);
    QCOMPARE(route.nextHop, outcome);
    // The row supplies no destination; the check itself fills in ::/0.
    QCOMPARE(route.destination, QStringLiteral("::"));
    QCOMPARE(route.prefixLength, 0);
    QCOMPARE(route.ifIndex, ifIndex);
}

void TestArgumentCheck::adapters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("outcome");

    QTest::newRow("an adapter") << "eth0"
                                << "ok";
    // ppp1 is missing from Machine() and passes only because adapters() hands it over in the list
    // of held names.
    QTest::newRow("gone, but its configuration is held") << "ppp1"
                                                         << "ok";
    QTest::newRow("unknown") << "wlan0"
                             << "no interface adapter";
    QTest::newRow("a path") << "../../etc/passwd"
                            << "invalid adapter";
    QTest::newRow("a file") << "/etc/resolv.conf"
                            << "invalid adapter";
    QTest::newRow("dot dot") << ".."
                             << "invalid adapter";
    // The characters are acceptable in a name, so this is refused by the lookup and not by the
    // form check.
    QTest::newRow("an option") << "--help"
                               << "no interface adapter";
    QTest::newRow("a blank") << "eth0 x"
                             << "invalid adapter";
    QTest::newRow("a newline") << "eth0\nnameserver 6.6.6.6"
                               << "invalid adapter";
    QTest::newRow("an alias") << "eth0:1"
                              << "invalid adapter";
    // Linux gives interface names 16 bytes including the ending null, so 15 characters is the
    // longest possible name.
    QTest::newRow("16 characters") << "abcdefghijklmnop"
                                   << "invalid adapter";
    QTest::newRow("empty") << ""
                           << "invalid adapter";
    QTest::newRow("not ASCII") << QStringLiteral("网卡") << "invalid adapter";
}

void TestArgumentCheck::adapters()
{
    QFETCH(QString, name);
    QFETCH(QString, outcome);

    const auto checked = CheckAdapter(name, Machine(), {QStringLiteral("ppp1")});
    if (const auto* error = std::get_if<ArgumentError>(&checked)) {
        QCOMPARE(Outcome(*error), outcome);
        return;
    }
    QCOMPARE(QStringLiteral("ok"), outcome);
    QCOMPARE(std::get<QString>(checked), name);
}

void TestArgumentCheck::dnsServers_data()
{
    QTest::addColumn<QStringList>("servers");
    QTest::addColumn<QString>("outcome"); // the servers as used, joined by ",", or the refusal

    QTest::newRow("two IPv4") << QStringList{"8.8.8.8", "8.8.4.4"} << "8.8.8.8,8.8.4.4";
    QTest::newRow("IPv6 in canonical form")
        << QStringList{"2001:4860:4860:0:0:0:0:8888"} << "2001:4860:4860::8888";
    QTest::newRow("a command after an address")
        << QStringList{"1.1.1.1; rm -rf /"} << "invalid servers";
    // Written out unchecked, the line break would start a second nameserver entry in the resolver
    // file.
    QTest::newRow("a second line for the file")
        << QStringList{"1.1.1.1\nnameserver 6.6.6.6"} << "invalid servers";
    QTest::newRow("a name") << QStringList{"dns.google"} << "invalid servers";
    QTest::newRow("short IPv4 form") << QStringList{"1.1"} << "invalid servers";
    QTest::newRow("none") << QStringList{} << "invalid servers";
    // Each address is valid by itself, so it is the number of servers that is refused.
    QTest::newRow("nine") << QStringList(9, "9.9.9.9") << "invalid servers";
    QTest::newRow("huge") << QStringList{QString(1 << 20, QLatin1Char('1'))} << "invalid servers";
}

void TestArgumentCheck::dnsServers()
{
    QFETCH(QStringList, servers);
    QFETCH(QString, outcome);

    const auto checked = CheckDnsServers(servers);
    if (const auto* error = std::get_if<ArgumentError>(&checked)) {
        QCOMPARE(Outcome(*error), outcome);
        return;
    }
    // Joining also checks the order, which must remain as the caller gave it.
    QCOMPARE(std::get<QStringList>(checked).join(QLatin1Char(',')), outcome);
}

QTEST_APPLESS_MAIN(TestArgumentCheck)
#include "test_argumentcheck.moc"
