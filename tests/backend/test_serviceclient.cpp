#include "backend/serviceclient.h"
#include "common/appstate.h"
#include "httpfixture.h"
#include "serviceclientwait.h"

#include <QTest>

using namespace lumvex;
using lumvex::test::Discover;
using lumvex::test::FetchLineList;
using lumvex::test::HttpFixture;
using lumvex::test::Post;

namespace {

const QString kNetCheck = QStringLiteral("/sysadmin/useradmin/netchecklumvex81.php");
const QString kUserCheck = QStringLiteral("/sysadmin/useradmin/usercheck"
                                          "lumvex81.php");
const QString kStatusCheck = QStringLiteral("/sysadmin/useradmin/statuschecklumvex81.php");

QByteArray DiscoveryBody(const QString& backendHost)
{
    // Bars separate the fields: two addresses joined by a hyphen, then version, update level, a
    // part no test looks at and the heartbeat interval, then the back end's host, then the
    // download address in brackets.
    return "10.1.1.5-198.51.100.7|8.2-1-x-45000|" + backendHost.toUtf8() +
           "|(http://dl.example/new.exe)|x";
}

} // namespace

class TestServiceClient : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();

    void discovery_data();
    void discovery();
    void discoveryFailureChangesNothing_data();
    void discoveryFailureChangesNothing();
    void failover_data();
    void failover();
    void noFailoverWhereTheIndexHasNone();
    void languageFileAndFieldsOnTheWire();
    void accountPostsBeforeAndAfterLogin();
    void lineListFetch();

private:
    std::unique_ptr<HttpFixture> m_first;  // check host 1 / service host
    std::unique_ptr<HttpFixture> m_second; // check host 2 / fallback service host
    std::unique_ptr<HttpFixture> m_named;  // the back end named in the discovery reply
};

void TestServiceClient::init()
{
    // Fresh servers for each row, so a request count of 0 or 1 speaks for that row alone.
    m_first = std::make_unique<HttpFixture>();
    m_second = std::make_unique<HttpFixture>();
    m_named = std::make_unique<HttpFixture>();
}

void TestServiceClient::discovery_data()
{
    QTest::addColumn<HttpFixture::Reply>("primary"); // ignored when primaryDown
    QTest::addColumn<bool>("primaryDown");
    QTest::addColumn<bool>("primaryServes"); // else the fallback check host serves

    // The body has to name the host of m_named, which init() creates only after this data function
    // has run. A null body marks the rows to be filled in later.
    const HttpFixture::Reply answer; // body filled in by the test
    QTest::newRow("primary answers") << answer << false << true;
    QTest::newRow("primary down, fallback answers") << answer << true << false;
    QTest::newRow("primary fails with 500") << HttpFixture::answer("x", 500) << false << false;
    // For discovery an empty reply counts as a failure, even with status 200, and the fallback is
    // asked.
    QTest::newRow("primary answers an empty body") << HttpFixture::answer("") << false << false;
}

void TestServiceClient::discovery()
{
    QFETCH(HttpFixture::Reply, primary);
    QFETCH(bool, primaryDown);
    QFETCH(bool, primaryServes);
    if (primary.status == 200 && primary.body.isNull())
        primary.body = DiscoveryBody(m_named->host());
    m_first->setReply(kNetCheck, primary);
    m_second->setReply(kNetCheck, HttpFixture::answer(DiscoveryBody(m_named->host())));

    Hosts hosts;
    hosts.PrimaryCheckHost = primaryDown ? HttpFixture::unusedHost() : m_first->host();
    hosts.FallbackCheckHost = m_second->host();
    LoginState login;
    ServiceClient client(hosts, login);
    QVERIFY(Discover(client));

    QCOMPARE(login.ServiceHost, primaryServes ? m_named->host() : m_second->host());
    QCOMPARE(login.FallbackServiceHost, primaryServes ? m_second->host() : m_named->host());
    QCOMPARE(login.LocalAddress, QStringLiteral("10.1.1.5"));
    QCOMPARE(login.BypassAddress, QStringLiteral("198.51.100.7"));
    QCOMPARE(login.LatestVersion, QStringLiteral("8.2"));
    QCOMPARE(login.UpdateLevel, QStringLiteral("1"));
    QCOMPARE(login.HeartbeatIntervalMs, QStringLiteral("45000"));
    QCOMPARE(login.DownloadUrl, QStringLiteral("http://dl.example/new.exe"));
    QCOMPARE(m_second->requestsTo(kNetCheck).size(), primaryServes ? 0 : 1);
}

void TestServiceClient::discoveryFailureChangesNothing_data()
{
    // What the fallback check host does; the primary is down.
    QTest::addColumn<HttpFixture::Reply>("reply");

    QTest::newRow("no answer") << HttpFixture::drop();
    // The back end must be named as a plain host with its port. A scheme, user info or a path
    // makes the whole discovery fail, as this row and the next two show.
    QTest::newRow("back end named with a scheme")
        << HttpFixture::answer(DiscoveryBody(QStringLiteral("http://svc.example:8000")));
    QTest::newRow("back end named with user info")
        << HttpFixture::answer(DiscoveryBody(QStringLiteral("u:p@svc.example:8000")));
    QTest::newRow("back end named with a path")
        << HttpFixture::answer(DiscoveryBody(QStringLiteral("svc.example:8000/x")));
    // The addresses and the version are well formed here, yet without a usable host none of them
    // may be stored.
    QTest::newRow("no back end field: the address moves into its place")
        << HttpFixture::answer("10.1.1.5-198.51.100.7|8.2-1-x-45000||(http://dl.example/)|x");
}

void TestServiceClient::discoveryFailureChangesNothing()
{
    QFETCH(HttpFixture::Reply, reply);
    m_second->setReply(kNetCheck, reply);
    Hosts hosts;
    hosts.PrimaryCheckHost = HttpFixture::unusedHost();
    hosts.FallbackCheckHost = m_second->host();
    LoginState login;
    login.ServiceHost = QStringLiteral("before:1");
    login.LocalAddress = QStringLiteral("1.2.3.4");
    login.DownloadUrl = QStringLiteral("http://before.example/");
    ServiceClient client(hosts, login);
    QVERIFY(!Discover(client));
    QCOMPARE(login.ServiceHost, QStringLiteral("before:1"));
    QCOMPARE(login.LocalAddress, QStringLiteral("1.2.3.4"));
    QCOMPARE(login.DownloadUrl, QStringLiteral("http://before.example/"));
    QCOMPARE(m_second->requestsTo(kNetCheck).size(), 1);
}

void TestServiceClient::failover_data()
{
    // secondAsked is checked by the request count on the second server, switched by whether
    // ServiceHost ends up naming the second host.
    QTest::addColumn<bool>("firstDown");
    QTest::addColumn<HttpFixture::Reply>("first");
    QTest::addColumn<bool>("secondDown");
    QTest::addColumn<HttpFixture::Reply>("second");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("secondAsked");
    QTest::addColumn<bool>("switched");

    const HttpFixture::Reply none;
    QTest::newRow("first answers") << false << HttpFixture::answer("2030-01-01") << false << none
                                   << "2030-01-01" << false << false;
    // post() hands the body on untrimmed, so comparing it with a token is exact and left to the
    // caller.
    QTest::newRow("a token with a line break is passed on whole")
        << false << HttpFixture::answer("error\n") << false << none << "error\n"
        << false << false;
    QTest::newRow("first down, second answers")
        << true << none << false << HttpFixture::answer("error") << "error" << true << true;
    // An error status leads to the second host just as a refused connection does.
    QTest::newRow("first 500, second answers")
        << false << HttpFixture::answer("oops", 500) << false << HttpFixture::answer("expire")
        << "expire" << true << true;
    // Unlike in discovery, an empty body counts as an answer here. The caller gets the same empty
    // string as after a failure, but the service host has switched.
    QTest::newRow("first silent past its time-out, second answers empty")
        << false << HttpFixture::silent() << false << HttpFixture::answer("") << "" << true << true;
    // The switch happens only once the second host has answered; if it fails too, the next post
    // starts with the first host again.
    QTest::newRow("first down, second 500")
        << true << none << false << HttpFixture::answer("x", 500) << "" << true << false;
    // Both addresses are unused ones, so neither server sees a request, whatever the client tried.
    QTest::newRow("both down") << true << none << true << none << "" << false << false;
}

void TestServiceClient::failover()
{
    QFETCH(bool, firstDown);
    QFETCH(HttpFixture::Reply, first);
    QFETCH(bool, secondDown);
    QFETCH(HttpFixture::Reply, second);
    QFETCH(QString, reply);
    QFETCH(bool, secondAsked);
    QFETCH(bool, switched);
    m_first->setReply(kUserCheck, first);
    m_second->setReply(kUserCheck, second);

    LoginState login;
    login.ServiceHost = firstDown ? HttpFixture::unusedHost() : m_first->host();
    login.FallbackServiceHost = secondDown ? HttpFixture::unusedHost() : m_second->host();
    const QString firstHost = login.ServiceHost;
    const QString secondHost = login.FallbackServiceHost;
    ServiceClient client(Hosts{}, login);

    const FormFields fields{{QStringLiteral("UserID"), QStringLiteral("u")},
                            {QStringLiteral("Upassword"), QStringLiteral("p")}};
    QCOMPARE(Post(client, Endpoint::UserCheck, fields), reply);
    QCOMPARE(login.ServiceHost, switched ? secondHost : firstHost);
    QCOMPARE(login.FallbackServiceHost, secondHost);
    QCOMPARE(m_first->requestsTo(kUserCheck).size(), firstDown ? 0 : 1);
    QCOMPARE(m_second->requestsTo(kUserCheck).size(), secondAsked ? 1 : 0);
}

void TestServiceClient::noFailoverWhereTheIndexHasNone()
{
    m_first->setReply(kStatusCheck, HttpFixture::answer("down", 503));
    m_second->setReply(kStatusCheck, HttpFixture::answer("1"));
    LoginState login;
    login.ServiceHost = m_first->host();
    login.FallbackServiceHost = m_second->host();
    ServiceClient client(Hosts{}, login);
    QCOMPARE(Post(client, Endpoint::StatusCheck,
                  {{QStringLiteral("serverip"), QStringLiteral("1.1.1.1")}}),
             QString());
    QCOMPARE(m_second->requests().size(), 0);
    QCOMPARE(login.ServiceHost, m_first->host());
}

void TestServiceClient::languageFileAndFieldsOnTheWire()
{
    LoginState login;
    login.ServiceHost = m_first->host();
    login.LanguageCode = 2;
    ServiceClient client(Hosts{}, login);
    Post(client, Endpoint::UserCheck,
         {{QStringLiteral("UserID"), QStringLiteral("bob")},
          {QStringLiteral("Upassword"), QStringLiteral("pa ss+&=密")}});
    const auto requests = m_first->requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().target, QByteArray("/sysadmin/useradmin/usercheck"
                                                 "lumvex81_en.php"));
    QCOMPARE(requests.first().body, QByteArray("UserID=bob&Upassword=pa%20ss+&=%E5%AF%86"));
}

void TestServiceClient::accountPostsBeforeAndAfterLogin()
{
    const QString path = QStringLiteral("/sysadmin/useradmin/mypass_savelumvex81.php");
    m_first->setReply(path, HttpFixture::answer("account host"));
    m_second->setReply(path, HttpFixture::answer("service host"));
    Hosts hosts;
    hosts.AccountHost = m_first->host();
    LoginState login;
    login.LanguageCode = 3;
    ServiceClient client(hosts, login);
    QCOMPARE(Post(client, Endpoint::PasswordChange, {}), QStringLiteral("account host"));

    login.ServiceHost = m_second->host();
    client.rememberAccountUrls();
    QCOMPARE(login.PasswordChangeUrl, QStringLiteral("http://") + m_second->host() + path);
    QCOMPARE(login.RegisterUrl,
             QStringLiteral("http://") + m_second->host() +
                 QStringLiteral("/sysadmin/useradmin/user_self_new_savelumvex81.php"));
    QCOMPARE(Post(client, Endpoint::PasswordChange, {}), QStringLiteral("service host"));
}

void TestServiceClient::lineListFetch()
{
    m_first->setReply(QStringLiteral("/sysadmin/useradmin/vpnlistlumvex81_tw.php"),
                      HttpFixture::answer("[1]"));
    LoginState login;
    login.ServiceHost = m_first->host();
    login.LanguageCode = 3;
    login.ViewToken = QStringLiteral("0f1e");
    ServiceClient client(Hosts{}, login);
    QCOMPARE(FetchLineList(client, Endpoint::VpnList, QStringLiteral("bob")),
             QStringLiteral("[1]"));
    QCOMPARE(m_first->requests().first().target,
             QByteArray("/sysadmin/useradmin/vpnlistlumvex81_tw.php?viewstr=0f1e&&viewuser=bob"));
}

QTEST_GUILESS_MAIN(TestServiceClient)
#include "test_serviceclient.moc"
