/*
 * Checks how a discovery reply is cut into fields, which texts pass as a service host, and how the
 * main and fallback hosts are picked. The parser and the host check run from tables, each row
 * giving one text and the full result expected for it, while the choice of hosts is called
 * directly with both values of its flag. The three functions are tested apart: a host cut from a
 * reply is not handed to the host check here. No state is shared between the tests, and they run
 * without an application object.
 */
#include "backend/discovery.h"

#include <QTest>

using namespace lumvex;

class TestDiscovery : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void serviceHostCheck_data();
    void serviceHostCheck();
    void hostSelection();
};

void TestDiscovery::parse_data()
{
    // Expected: local, bypass, version, level, heartbeat, host, download url.
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("expected");

    // Bars separate the blocks and hyphens the parts of the first two. From 8.2-3-x-60000 come
    // version 8.2, level 3 and interval 60000; its x and the last block are dropped, and the
    // download URL loses its parentheses.
    QTest::newRow("complete reply")
        << "10.0.0.7-203.0.113.9|8.2-3-x-60000|svc.example:8000|(http://dl.example/v82.exe)|x"
        << QStringList{"10.0.0.7",
                       "203.0.113.9",
                       "8.2",
                       "3",
                       "60000",
                       "svc.example:8000",
                       "http://dl.example/v82.exe"};
    QTest::newRow("empty first field moves the others left")
        << "|8.2-1-x-60000|svc.example:8000|(http://dl)|x"
        << QStringList{"8.2", "1", "svc.example:8000", "", "", "(http://dl)", "x"};
    QTest::newRow("short reply leaves the rest empty")
        << "1.2.3.4-5.6.7.8" << QStringList{"1.2.3.4", "5.6.7.8", "", "", "", "", ""};
    // The line break sticks to the final x, which is not among the seven values, so the URL before
    // it is still u.
    QTest::newRow("a line break stays part of the last field")
        << "1.1.1.1-2.2.2.2|8.1-1-x-30000|h:1|(u)|x\r\n"
        << QStringList{"1.1.1.1", "2.2.2.2", "8.1", "1", "30000", "h:1", "u"};
}

void TestDiscovery::parse()
{
    QFETCH(QString, body);
    QFETCH(QStringList, expected);
    const DiscoveryReply r = ParseDiscoveryReply(body);
    // Same order as the expected lists, so a value that slips into a neighbouring field fails the
    // comparison.
    const QStringList got{r.LocalAddress,        r.BypassAddress, r.LatestVersion, r.UpdateLevel,
                          r.HeartbeatIntervalMs, r.BackendHost,   r.DownloadUrl};
    QCOMPARE(got, expected);
}

void TestDiscovery::serviceHostCheck_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("name and port") << "svc.example:8000" << true;
    QTest::newRow("name alone") << "svc.example" << true;
    QTest::newRow("single label") << "localhost" << true;
    QTest::newRow("digits and hyphens inside labels") << "s-1.2nd.example" << true;
    QTest::newRow("IPv4 and port") << "203.0.113.9:80" << true;
    QTest::newRow("IPv4 alone") << "127.0.0.1" << true;
    // The accepted ports end here: 65536 and 0 are refused in rows below.
    QTest::newRow("highest port") << "h:65535" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("scheme") << "http://svc.example:8000" << false;
    QTest::newRow("path") << "svc.example:8000/x" << false;
    QTest::newRow("path without port") << "svc.example/x" << false;
    QTest::newRow("user info") << "user@svc.example:8000" << false;
    QTest::newRow("blank inside") << "svc .example" << false;
    QTest::newRow("blank around") << " svc.example" << false;
    // Easily let through by a regular expression, where $ also matches just before a final line
    // break.
    QTest::newRow("line break") << "svc.example\n" << false;
    QTest::newRow("query") << "svc.example?a=1" << false;
    QTest::newRow("empty port") << "svc.example:" << false;
    QTest::newRow("port 0") << "svc.example:0" << false;
    QTest::newRow("port too large") << "svc.example:65536" << false;
    // Common number parsers read +80 as 80, so a successful conversion is not enough to accept a
    // port.
    QTest::newRow("port with a sign") << "svc.example:+80" << false;
    QTest::newRow("two ports") << "svc.example:80:81" << false;
    QTest::newRow("IPv6 literal") << "[::1]:80" << false;
    QTest::newRow("IPv4 octet too large") << "203.0.113.256" << false;
    // Some address parsers take a leading zero as octal and would read 010 as 8, giving a
    // different machine.
    QTest::newRow("IPv4 with a leading zero") << "010.0.0.1" << false;
    QTest::newRow("all-digit name") << "2130706433" << false;
    QTest::newRow("three parts, all digits") << "127.0.1" << false;
    QTest::newRow("empty label") << "svc..example" << false;
    QTest::newRow("trailing dot") << "svc.example." << false;
    QTest::newRow("hyphen first") << "-svc.example" << false;
    QTest::newRow("underscore") << "svc_1.example" << false;
    QTest::newRow("non-ASCII letters") << "sv\u00e9.example" << false;
    // DNS allows at most 63 characters in a label; this row and the next stand on either side of
    // that limit.
    QTest::newRow("label of 64") << QString(64, QLatin1Char('a')) + ".example" << false;
    QTest::newRow("label of 63") << QString(63, QLatin1Char('a')) + ".example" << true;
}

void TestDiscovery::serviceHostCheck()
{
    QFETCH(QString, host);
    QFETCH(bool, accepted);
    QCOMPARE(IsServiceHost(host), accepted);
}

// The flag decides which host leads: true keeps the given order, false swaps the two. The host not
// chosen stays available as the fallback, so neither is lost.
void TestDiscovery::hostSelection()
{
    const ServiceHosts primary =
        SelectServiceHosts(true, QStringLiteral("svc:8000"), QStringLiteral("check2:8005"));
    QCOMPARE(primary.ServiceHost, QStringLiteral("svc:8000"));
    QCOMPARE(primary.FallbackServiceHost, QStringLiteral("check2:8005"));

    const ServiceHosts fallback =
        SelectServiceHosts(false, QStringLiteral("svc:8000"), QStringLiteral("check2:8005"));
    QCOMPARE(fallback.ServiceHost, QStringLiteral("check2:8005"));
    QCOMPARE(fallback.FallbackServiceHost, QStringLiteral("svc:8000"));
}

QTEST_APPLESS_MAIN(TestDiscovery)
#include "test_discovery.moc"
