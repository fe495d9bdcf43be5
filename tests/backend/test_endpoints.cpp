/*
 * Checks how a request address is built from an endpoint and a language code, and how host names
 * are read from environment variables. Two of the tests are data-driven: Qt Test runs the matching
 * _data function first, then calls the test once per row, and QFETCH reads the row's columns by
 * name. The third test fills its own environment object, so the variables of the running process
 * play no part. No connection is opened, and the test main creates no application object.
 */
#include "backend/endpoints.h"
#include "backend/hosts.h"

#include <QTest>
#include <lumvex/buildconfig.h>

using namespace lumvex;

class TestEndpoints : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void files_data();
    void files();
    void lineListUrl_data();
    void lineListUrl();
    void hostOverrides();
};

void TestEndpoints::files_data()
{
    // Names and types must match the QFETCH lines in files(). A mismatch shows up only when the
    // test runs, not when it is compiled.
    QTest::addColumn<Endpoint>("endpoint");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<bool>("failover");

    QTest::newRow("discovery") << Endpoint::NetCheck << 2 << "netchecklumvex81.php" << 30000
                               << false;
    // For an endpoint with language variants, code 1 adds nothing, 2 adds _en and 3 adds _tw
    // before .php.
    QTest::newRow("login, simplified") << Endpoint::UserCheck << 1
                                       << "usercheck"
                                          "lumvex81.php"
                                       << 2000 << true;
    QTest::newRow("login, english") << Endpoint::UserCheck << 2
                                    << "usercheck"
                                       "lumvex81_en.php"
                                    << 2000 << true;
    QTest::newRow("login, traditional") << Endpoint::UserCheck << 3
                                        << "usercheck"
                                           "lumvex81_tw.php"
                                        << 2000 << true;
    // Language variants and failover are independent: the list endpoints have variants like the
    // login, but no failover.
    QTest::newRow("line list, english")
        << Endpoint::VpnList << 2 << "vpnlistlumvex81_en.php" << 30000 << false;
    QTest::newRow("refresh, traditional")
        << Endpoint::FlushVpnList << 3 << "flushvpnlistlumvex81_tw.php" << 30000 << false;
    // Language 2 would give an _en name if this endpoint had variants; the plain name must come
    // back instead.
    QTest::newRow("ipcheck has no variants")
        << Endpoint::IpCheck << 2 << "ipchecklumvex81.php" << 4000 << false;
    QTest::newRow("heartbeat") << Endpoint::StatusCheck << 3 << "statuschecklumvex81.php" << 2000
                               << false;
    QTest::newRow("stop report") << Endpoint::StopCheck << 2 << "stopchecklumvex81.php" << 2000
                                 << false;
    QTest::newRow("registration") << Endpoint::Register << 2 << "user_self_new_savelumvex81.php"
                                  << 2000 << false;
    QTest::newRow("password change")
        << Endpoint::PasswordChange << 3 << "mypass_savelumvex81.php" << 2000 << false;
}

void TestEndpoints::files()
{
    QFETCH(Endpoint, endpoint);
    QFETCH(int, language);
    QFETCH(QString, file);
    QFETCH(int, timeoutMs);
    QFETCH(bool, failover);
    // The path depends on both endpoint and language, while the time-out and the failover flag are
    // looked up by endpoint alone.
    QCOMPARE(EndpointPath(endpoint, language), QStringLiteral("/sysadmin/useradmin/") + file);
    QCOMPARE(InfoOf(endpoint).readTimeoutMs, timeoutMs);
    QCOMPARE(InfoOf(endpoint).failover, failover);
}

void TestEndpoints::lineListUrl_data()
{
    QTest::addColumn<Endpoint>("list");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("url");

    QTest::newRow("letters and digits as they are")
        << Endpoint::VpnList << 1 << "bob123"
        << "http://h:8000/sysadmin/useradmin/vpnlistlumvex81.php?viewstr=ab12&&viewuser=bob123";
    QTest::newRow("refresh in english")
        << Endpoint::FlushVpnList << 2 << "Bob"
        << "http://h:8000/sysadmin/useradmin/flushvpnlistlumvex81_en.php?viewstr=ab12&&"
           "viewuser=Bob";
    // In the user name a space becomes %20, & becomes %26, = becomes %3D and # becomes %23. Sent
    // raw, this name would add a second viewstr and turn the rest into a fragment.
    QTest::newRow("other characters cannot change the query")
        << Endpoint::VpnList << 1 << "a b&viewstr=x#"
        << "http://h:8000/sysadmin/useradmin/vpnlistlumvex81.php?viewstr=ab12&&"
           "viewuser=a%20b%26viewstr%3Dx%23";
}

void TestEndpoints::lineListUrl()
{
    QFETCH(Endpoint, list);
    QFETCH(int, language);
    QFETCH(QString, user);
    QFETCH(QString, url);
    QCOMPARE(LineListUrl(QStringLiteral("h:8000"), list, language, QStringLiteral("ab12"), user),
             url);
}

void TestEndpoints::hostOverrides()
{
    QProcessEnvironment env;
    // The blanks around the address must be trimmed, or it would not work as a host.
    env.insert(QStringLiteral("LUMVEX_PRIMARY_CHECK_HOST"), QStringLiteral(" 127.0.0.1:4001 "));
    env.insert(QStringLiteral("LUMVEX_ACCOUNT_HOST"), QStringLiteral("127.0.0.1:4003"));
    env.insert(QStringLiteral("LUMVEX_BANNER_HOST"), QStringLiteral("   ")); // blank: ignored
    const Hosts hosts = Hosts::FromEnvironment(env);
    QCOMPARE(hosts.PrimaryCheckHost, QStringLiteral("127.0.0.1:4001"));
    QCOMPARE(hosts.AccountHost, QStringLiteral("127.0.0.1:4003"));
    // A host with no variable set, like one set to blanks, keeps the value from the build
    // configuration.
    QCOMPARE(hosts.FallbackCheckHost, QString::fromUtf8(config::kFallbackCheckHost));
    QCOMPARE(hosts.BannerHost, QString::fromUtf8(config::kBannerHost));
    QCOMPARE(hosts.NoticeHost, QString::fromUtf8(config::kNoticeHost));
}

QTEST_APPLESS_MAIN(TestEndpoints)
#include "test_endpoints.moc"
