#include "backend/discovery.h"

#include <QTest>

using namespace lumvex;

class TestDiscovery : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void hostSelection();
};

void TestDiscovery::parse_data()
{
    // Expected: local, bypass, version, level, heartbeat, host, download url.
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("expected");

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
    QTest::newRow("a line break stays part of the last field")
        << "1.1.1.1-2.2.2.2|8.1-1-x-30000|h:1|(u)|x\r\n"
        << QStringList{"1.1.1.1", "2.2.2.2", "8.1", "1", "30000", "h:1", "u"};
}

void TestDiscovery::parse()
{
    QFETCH(QString, body);
    QFETCH(QStringList, expected);
    const DiscoveryReply r = ParseDiscoveryReply(body);
    const QStringList got{r.LocalAddress,        r.BypassAddress, r.LatestVersion, r.UpdateLevel,
                          r.HeartbeatIntervalMs, r.BackendHost,   r.DownloadUrl};
    QCOMPARE(got, expected);
}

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
