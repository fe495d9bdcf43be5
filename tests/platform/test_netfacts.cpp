/*
 * Checks the address, mask, identifier and server list helpers with plain values, and the
 * gateway's hardware address on a simulated network, so it needs neither root nor a kernel. Most
 * tests take a text and its expected result from a data table, and where a conversion has an
 * inverse they also convert back. Only gatewayMac() builds a machine, changing a SimNetwork before
 * SimMachineFacts looks at it.
 */
#include "platform/adapters.h"
#include "platform/dnsconfig.h"
#include "platform/ipv4.h"
#include "platform/machinefacts.h"
#include "platform/sim/simmachinefacts.h"
#include "platform/sim/simnetwork.h"

#include <QTest>

using namespace lumvex::platform;

class TestNetFacts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dottedAddress_data();
    void dottedAddress();
    void maskPrefix_data();
    void maskPrefix();
    void removeSpaces_data();
    void removeSpaces();
    void gatewayMac_data();
    void gatewayMac();
    void sidFromMachineId();
    void serverList_data();
    void serverList();
};

void TestNetFacts::dottedAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<quint32>("value");
    QTest::newRow("plain") << "10.0.0.1" << true << 0x0A000001u;
    QTest::newRow("extremes") << "255.255.255.255" << true << 0xFFFFFFFFu;
    QTest::newRow("zero") << "0.0.0.0" << true << 0u;
    QTest::newRow("octet too large") << "10.0.0.256" << false << 0u;
    QTest::newRow("three parts") << "10.0.1" << false << 0u;
    QTest::newRow("blank inside") << "10.0.0. 1" << false << 0u;
    QTest::newRow("empty") << "" << false << 0u;
    // Hexadecimal and signed octets are forms that a general number parser may accept, so the
    // parser has to insist on plain digits.
    QTest::newRow("hexadecimal") << "0x0a.0.0.1" << false << 0u;
    QTest::newRow("sign") << "+1.0.0.1" << false << 0u;
}

void TestNetFacts::dottedAddress()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(quint32, value);
    const auto parsed = ParseDottedIPv4(text);
    QCOMPARE(parsed.has_value(), valid);
    if (valid) {
        QCOMPARE(*parsed, value);
        // Formatting must give back the very same text, so a valid row has to be written the way
        // FormatDottedIPv4() writes it.
        QCOMPARE(FormatDottedIPv4(*parsed), text);
    }
}

void TestNetFacts::maskPrefix_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<int>("prefix"); // -1: not contiguous
    QTest::newRow("host") << "255.255.255.255" << 32;
    QTest::newRow("default") << "0.0.0.0" << 0;
    QTest::newRow("/24") << "255.255.255.0" << 24;
    QTest::newRow("/17") << "255.255.128.0" << 17;
    QTest::newRow("holes") << "255.0.255.0" << -1;
    QTest::newRow("inverted") << "0.0.0.255" << -1;
}

void TestNetFacts::maskPrefix()
{
    QFETCH(QString, mask);
    QFETCH(int, prefix);
    const auto length = PrefixLengthOfMask(*ParseDottedIPv4(mask));
    // An empty result becomes -1, which cannot be mistaken for the valid length 0 of the default
    // route's mask.
    QCOMPARE(length.value_or(-1), prefix);
    if (prefix >= 0)
        QCOMPARE(FormatDottedIPv4(MaskOfPrefixLength(prefix)), mask);
}

void TestNetFacts::removeSpaces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    QTest::newRow("padded address") << "  192.168.  1.  1"
                                    << "192.168.1.1";
    QTest::newRow("runs of blanks") << "a   b c"
                                    << "abc";
    QTest::newRow("only blanks") << "    "
                                 << "";
}

void TestNetFacts::removeSpaces()
{
    QFETCH(QString, text);
    QFETCH(QString, result);
    QCOMPARE(RemoveSpaces(text), result);
}

// Two kinds of missing address are kept apart: without a default route the text is empty, while a
// gateway behind an adapter that has no hardware address gives six zero bytes.
void TestNetFacts::gatewayMac_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("mac");
    QTest::newRow("default machine") << ""
                                     << "52-54-00-12-34-56";
    QTest::newRow("gateway on the adapter listed second") << "second"
                                                          << "52-54-00-12-34-56";
    QTest::newRow("no default route") << "no-default"
                                      << "";
    QTest::newRow("adapter without a hardware address") << "tun"
                                                        << "00-00-00-00-00-00";
}

void TestNetFacts::gatewayMac()
{
    QFETCH(QString, setup);
    QFETCH(QString, mac);
    SimNetwork net;
    if (setup == QLatin1String("second")) {
        net.addInterface({QStringLiteral("eth1"),
                          1,
                          QByteArray::fromHex("0a0000000001"),
                          {{*ParseDottedIPv4(QStringLiteral("10.1.0.5")), 24}}});
        RouteRow r;
        r.destination = *ParseDottedIPv4(QStringLiteral("10.0.0.0"));
        r.mask = *ParseDottedIPv4(QStringLiteral("255.0.0.0"));
        r.nextHop = *ParseDottedIPv4(QStringLiteral("10.1.0.1"));
        r.ifIndex = 1;
        r.type = kRouteTypeIndirect;
        net.insertRow(r);
    } else if (setup == QLatin1String("no-default")) {
        net.deleteRow(net.rows().at(0));
    } else if (setup == QLatin1String("tun")) {
        // Starts again from a bare network, so that the default machine's adapter and route cannot
        // supply the answer.
        net = SimNetwork::bare();
        net.addInterface(
            {QStringLiteral("tun0"), 4, {}, {{*ParseDottedIPv4(QStringLiteral("10.8.0.2")), 24}}});
        // Destination and mask stay at zero, which makes this the default route, through tun0.
        RouteRow r;
        r.nextHop = *ParseDottedIPv4(QStringLiteral("10.8.0.1"));
        r.ifIndex = 4;
        r.type = kRouteTypeIndirect;
        net.insertRow(r);
    }
    SimMachineFacts facts(net, net);
    QCOMPARE(facts.GatewayMac(), mac);
}

void TestNetFacts::sidFromMachineId()
{
    // The identifier is read as little-endian 32-bit words: 01000000 is 1, 02000000 is 2 and
    // ffffffff is 4294967295, unsigned. The last four bytes do not appear in the result; the final
    // part is the number passed in.
    const QByteArray id = QByteArray::fromHex("0100000002000000ffffffff99999999");
    QCOMPARE(SidFromMachineId(id, 1000), QStringLiteral("S-1-5-21-1-2-4294967295-1000"));
    // A short identifier is padded, never read past.
    QCOMPARE(SidFromMachineId(QByteArray::fromHex("05"), 0), QStringLiteral("S-1-5-21-5-0-0-0"));
}

void TestNetFacts::serverList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QStringList>("servers");
    QTest::newRow("commas") << "8.8.8.8,8.8.4.4" << true << QStringList{"8.8.8.8", "8.8.4.4"};
    QTest::newRow("blanks and commas") << " 1.1.1.1 , 9.9.9.9  2001:db8::1" << true
                                       << QStringList{"1.1.1.1", "9.9.9.9", "2001:db8::1"};
    // No text at all is a valid list without servers, not an error.
    QTest::newRow("empty") << "" << true << QStringList{};
    QTest::newRow("a name") << "8.8.8.8,dns.example" << false << QStringList{};
    // Blanks and commas separate servers but a line break does not, so the text cannot carry an
    // extra line along with the addresses.
    QTest::newRow("a second line") << "8.8.8.8\noptions rotate" << false << QStringList{};
    QTest::newRow("scoped address") << "fe80::1%eth0" << false << QStringList{};
}

void TestNetFacts::serverList()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QStringList, servers);
    QStringList out;
    QCOMPARE(SplitServerList(text, &out), valid);
    // After a refusal the contents of the list are left unchecked, so callers should go by the
    // return value alone.
    if (valid)
        QCOMPARE(out, servers);
}

QTEST_GUILESS_MAIN(TestNetFacts)
#include "test_netfacts.moc"
