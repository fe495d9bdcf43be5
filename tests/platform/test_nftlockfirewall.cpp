// The lock's packet filter and the route watch against a namespace's kernel: the nft table
// applied, replaced and removed, and the watch told of route and link changes.
#include "netnamespace.h"
#include "platform/ipv4.h"
#include "platform/linux/linuxroutewatch.h"
#include "platform/linux/nftlockfirewall.h"
#include "skip.h"

#include <QStandardPaths>
#include <QTest>
#include <memory>

using namespace lumvex;
using namespace lumvex::platform;
using namespace lumvex::test;

namespace {

// Takes only valid dotted addresses, because the parse result is dereferenced without a check.
quint32 Ip(const char* text)
{
    return *ParseDottedIPv4(QString::fromLatin1(text));
}

} // namespace

class TestNftLockFirewall : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void appliedReplacedAndRemoved();
    void refusedRulesLeaveTheTableAsItWas();
    void watchHearsRoutesAndLinks();

private:
    // Returns what nft lists for the lock's table. The exit code, stored when status is given, is
    // nonzero when there is no such table, which is how a test sees that it was removed.
    QString table(int* status = nullptr);

    std::unique_ptr<NetNamespace> m_ns;
};

void TestNftLockFirewall::initTestCase()
{
    requireRoot(QStringLiteral("nft packet filter tests"));
    // With a folder given, Qt searches only that folder and not PATH, so nft has to be in
    // /usr/sbin.
    if (QStandardPaths::findExecutable(QStringLiteral("nft"), {QStringLiteral("/usr/sbin")})
            .isEmpty())
        skipTest(QStringLiteral("nft packet filter tests: nft is missing (scripts/setup installs "
                                "nftables)"));
}

void TestNftLockFirewall::init()
{
    m_ns = std::make_unique<NetNamespace>(QStringLiteral("nf"));
    // Loopback is down in a new namespace, and the ping under the filter needs it up.
    m_ns->ip({"link", "set", "lo", "up"});
    m_ns->enter(); // nft, started from this thread, works in the namespace
}

void TestNftLockFirewall::cleanup()
{
    // The pointer is empty until init() has made a namespace, so there may be nothing to leave.
    if (m_ns)
        m_ns->leave();
    m_ns.reset();
}

QString TestNftLockFirewall::table(int* status)
{
    QString out;
    const int rc =
        m_ns->exec({QStringLiteral("nft"), QStringLiteral("list"), QStringLiteral("table"),
                    QStringLiteral("inet"), QStringLiteral("lumvex_lock")},
                   &out);
    if (status)
        *status = rc;
    return out;
}

void TestNftLockFirewall::appliedReplacedAndRemoved()
{
    NftLockFirewall firewall;
    QVERIFY2(firewall.remove(), qPrintable(firewall.lastError())); // nothing there: fine
    QVERIFY2(firewall.apply({{Ip("203.0.113.10"), Ip("198.51.100.53")}, {}}),
             qPrintable(firewall.lastError()));
    QString listed = table();
    QVERIFY2(listed.contains(QLatin1String("policy drop")), qPrintable(listed));
    QVERIFY2(listed.contains(QLatin1String("198.51.100.53, 203.0.113.10")), qPrintable(listed));

    QVERIFY(firewall.apply({{Ip("203.0.113.11")}, {QStringLiteral("ppp0")}}));
    listed = table();
    QVERIFY2(!listed.contains(QLatin1String("203.0.113.10")), qPrintable(listed));
    QVERIFY2(listed.contains(QLatin1String("203.0.113.11")), qPrintable(listed));
    QVERIFY2(listed.contains(QLatin1String("oifname \"ppp0\" accept")), qPrintable(listed));
    // Loopback still passes under the filter.
    QCOMPARE(m_ns->exec({QStringLiteral("ping"), QStringLiteral("-c1"), QStringLiteral("-W1"),
                         QStringLiteral("127.0.0.1")}),
             0);

    QVERIFY(firewall.remove());
    int status = 0;
    table(&status);
    QVERIFY(status != 0);
    // Removing twice succeeds, so a caller need not know whether the lock is in place.
    QVERIFY(firewall.remove());
}

void TestNftLockFirewall::refusedRulesLeaveTheTableAsItWas()
{
    NftLockFirewall firewall;
    QVERIFY(firewall.apply({{Ip("203.0.113.10")}, {}}));
    const QString before = table();
    // The quote would end the interface name inside a rule, so the name is refused and the table
    // stays as it was.
    QVERIFY(!firewall.apply({{}, {QStringLiteral("ppp0\" accept")}}));
    QVERIFY(!firewall.lastError().isEmpty());
    QCOMPARE(table(), before);
    // Here the rules are fine but the program cannot be started; this failure must leave the table
    // alone too.
    NftLockFirewall missing(QStringLiteral("/nonexistent/nft"));
    QVERIFY(!missing.apply({}));
    QCOMPARE(table(), before);
    QVERIFY(firewall.remove());
}

void TestNftLockFirewall::watchHearsRoutesAndLinks()
{
    LinuxRouteWatch watch;
    int calls = 0;
    // Started after init() has entered the namespace, so the watch hears that namespace's changes
    // and not the machine's.
    QVERIFY(watch.start([&calls] { ++calls; }));
    QVERIFY(watch.watching());
    m_ns->ip({"link", "add", "nf0", "type", "veth", "peer", "name", "nf1"});
    QTRY_VERIFY(calls > 0);
    for (const char* step : {"addr add 10.66.0.2/24 dev nf0", "link set nf0 up", "link set nf1 up"})
        m_ns->ip(QString::fromLatin1(step).split(QLatin1Char(' ')));
    for (const QStringList& route : {QStringList{"route", "add", "default", "via", "10.66.0.1"},
                                     QStringList{"-6", "route", "add", "default", "dev", "nf0"}}) {
        // Compares with the count before and not with an exact number, since one change may bring
        // several calls. Both IPv4 and IPv6 routes have to be heard.
        const int before = calls;
        m_ns->ip(route);
        QTRY_VERIFY2(calls > before, qPrintable(route.join(QLatin1Char(' '))));
    }
    watch.stop();
    QVERIFY(!watch.watching());
    const int stopped = calls;
    m_ns->ip({"route", "del", "default"});
    // Keeps the event loop running for a moment, so that a call still arriving after stop() would
    // be counted.
    QTest::qWait(100);
    QCOMPARE(calls, stopped);
}

QTEST_GUILESS_MAIN(TestNftLockFirewall)
#include "test_nftlockfirewall.moc"
