// The nft file of the lock's packet filter as built from its rules: what it lets out, and
// that nothing but a checked interface name and numbers reach it.
#include "platform/ipv4.h"
#include "platform/linux/nftlockfirewall.h"

#include <QTest>

using namespace lumvex::platform;

namespace {

quint32 Ip(const char* text)
{
    return *ParseDottedIPv4(QString::fromLatin1(text));
}

QByteArrayList RuleLines(const QByteArray& file)
{
    QByteArrayList out;
    for (const QByteArray& line : file.split('\n'))
        if (line.startsWith("\t\t"))
            out << line.trimmed();
    return out;
}

const QByteArrayList kAlways{
    "type filter hook output priority filter; policy drop;",
    "oifname \"lo\" accept",
};
const QByteArrayList kKeepAddresses{
    "udp sport 68 udp dport 67 accept",
    "udp sport 546 udp dport 547 accept",
    "icmpv6 type { nd-router-solicit, nd-neighbor-solicit, nd-neighbor-advert } accept",
};

} // namespace

class TestLockRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void ruleset_data();
    void ruleset();
    void interfaceNames_data();
    void interfaceNames();
    void replacementAndRemovalAreOneTransactionEach();
};

void TestLockRules::ruleset_data()
{
    QTest::addColumn<LockRules>("rules");
    QTest::addColumn<QByteArrayList>("lines");
    QTest::newRow("nothing allowed but the machine's own")
        << LockRules{} << kAlways + kKeepAddresses;
    QTest::newRow("hosts sorted, each once")
        << LockRules{{Ip("203.0.113.10"), Ip("198.51.100.53"), Ip("203.0.113.10")}, {}}
        << kAlways + QByteArrayList{"ip daddr { 198.51.100.53, 203.0.113.10 } accept"} +
               kKeepAddresses;
    QTest::newRow("tunnels up") << LockRules{{Ip("203.0.113.10")},
                                             {QStringLiteral("ppp0"), QStringLiteral("ppp1")}}
                                << kAlways +
                                       QByteArrayList{"oifname \"ppp0\" accept",
                                                      "oifname \"ppp1\" accept",
                                                      "ip daddr { 203.0.113.10 } accept"} +
                                       kKeepAddresses;
}

void TestLockRules::ruleset()
{
    QFETCH(LockRules, rules);
    QFETCH(QByteArrayList, lines);
    const auto file = NftLockRuleset(rules);
    QVERIFY(file);
    QCOMPARE(RuleLines(*file), lines);
}

void TestLockRules::interfaceNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("ppp0") << "ppp0" << true;
    QTest::newRow("dots, dashes, underscores") << "wl-p2.s_0" << true;
    QTest::newRow("fifteen characters") << "abcdefghijklmno" << true;
    QTest::newRow("sixteen characters") << "abcdefghijklmnop" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("a quote ends the name in a rule") << "ppp0\" accept" << false;
    QTest::newRow("a new line starts another command") << "ppp0\nflush ruleset" << false;
    QTest::newRow("blank") << "ppp 0" << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("not ASCII") << QStringLiteral("ppp\u00e9") << false;
}

void TestLockRules::interfaceNames()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(IsInterfaceName(name), valid);
    // A name that is not one never reaches a rule file.
    QCOMPARE(NftLockRuleset({{}, {name}}).has_value(), valid);
}

void TestLockRules::replacementAndRemovalAreOneTransactionEach()
{
    // Both begin by making sure the table exists, then delete it: nft runs a file as one
    // transaction, so the machine sees the old table until the new one is whole.
    const QByteArray reset = "table inet lumvex_lock {}\ndelete table inet lumvex_lock\n";
    QVERIFY(NftLockRuleset({})->startsWith(reset));
    QCOMPARE(NftLockRemoval(), reset);
    QCOMPARE(NftLockRuleset({})->count("table inet lumvex_lock"), 3);
}

QTEST_GUILESS_MAIN(TestLockRules)
#include "test_lockrules.moc"
