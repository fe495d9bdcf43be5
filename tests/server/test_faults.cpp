/*
 * Starts a reference server in the test process, injects faults into it and checks both what a
 * client sees on the socket and what the request log recorded. Most of the tests share one running
 * server, whose faults and log are emptied before each of them; a test that needs a fixture of its
 * own, or that stops the whole server, builds a local one. The fault cases lean on a login with a
 * wrong password: its ordinary answer is "error", so a different outcome shows the fault at work
 * and a later "error" shows that it has ended.
 */
#include "backend/http.h"
#include "rawhttp.h"
#include "refserverfixture.h"

#include <QTest>
#include <thread>

using namespace lumvex;
using namespace lumvex::refserver;
using lumvex::test::RawGet;
using lumvex::test::RawPost;
using lumvex::test::RawResponse;
using lumvex::test::RefServerFixture;

// Faults as a client sees them: slow, empty, broken and oversized replies, hosts that are
// down, and faults limited to one listener or a number of requests.
class TestFaults : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void reply_data();
    void reply();
    void delayOutlastsTheClientsReadTimeout();
    void faultsFromTheFixtureFile();
    void hostDownAndBackUp();
    void stoppingEndsDelayedReplies();

private:
    std::unique_ptr<RefServerFixture> m_backend;
};

namespace {

// Requests to this path are logged and faulted under the endpoint name "usercheck", so the path
// and the name set in fault() have to change together.
const QByteArray kLogin = "/sysadmin/useradmin/userchecklumvex81.php";
const QByteArray kWrongPassword = "UserID=alice&Upassword=wrong";

Fault fault(FaultAction action, int times = 1)
{
    Fault f;
    f.endpoint = QStringLiteral("usercheck");
    f.action = action;
    f.times = times;
    return f;
}

} // namespace

void TestFaults::initTestCase()
{
    m_backend = std::make_unique<RefServerFixture>(RefServerFixture::smallFixture());
    // When this check fails, Qt Test runs none of the test functions, so they can rely on a
    // started server.
    QVERIFY2(m_backend->start(), qPrintable(m_backend->error()));
}

void TestFaults::init()
{
    // Runs before every data row as well. A fault with uses left would otherwise hit the next
    // row's first request.
    m_backend->logic().clearFaults();
    m_backend->log().clear();
}

// Rows without a reply expect status 0 and an empty body, since there is no status line to read.
void TestFaults::reply_data()
{
    QTest::addColumn<Fault>("injected");
    QTest::addColumn<bool>("replied");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body"); // for garbage: bytes the body must hold somewhere
    QTest::addColumn<bool>("reset");
    QTest::newRow("empty body") << fault(FaultAction::EmptyBody) << true << 200 << QByteArray()
                                << false;
    QTest::newRow("trailing line break")
        << fault(FaultAction::TrailingNewline) << true << 200 << QByteArray("error\r\n") << false;
    QTest::newRow("server error") << fault(FaultAction::ServerError) << true << 500
                                  << QByteArray("Internal Server Error\n") << false;
    QTest::newRow("closed without reply")
        << fault(FaultAction::Close) << false << 0 << QByteArray() << false;
    // Differs from the row above in the last column alone: an aborted connection has to be told
    // apart from an orderly close.
    QTest::newRow("reset without reply")
        << fault(FaultAction::Reset) << false << 0 << QByteArray() << true;
    Fault huge = fault(FaultAction::HugeBody);
    // 3 * 1024 * 1024 + 5 is 3145733 bytes, not a whole number of blocks of any usual buffer size,
    // so a body cut or padded to full blocks fails the comparison.
    huge.hugeBytes = 3 * 1024 * 1024 + 5;
    QTest::newRow("huge body") << huge << true << 200 << QByteArray(huge.hugeBytes, 'x') << false;
    Fault custom = fault(FaultAction::CustomBody);
    custom.body = "expire";
    QTest::newRow("given body") << custom << true << 200 << QByteArray("expire") << false;
    // The length 6 is needed because the first byte is NUL: without it the constructor would stop
    // there and the row would check nothing.
    QTest::newRow("garbage") << fault(FaultAction::GarbageBody) << true << 200
                             << QByteArray("\0\r\n|\x80\xff", 6) << false;
    QTest::newRow("bytes outside the encoding")
        << fault(FaultAction::InvalidEncoding) << true << 200
        << QByteArray("error\x81\x7f\xff\x81\x30\x81") << false;
}

// Sends the same request twice: the first has to meet the injected fault, the second has to get
// the ordinary answer.
void TestFaults::reply()
{
    QFETCH(Fault, injected);
    QFETCH(bool, replied);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, reset);
    const QString service = m_backend->host(ListenerRole::Service);
    m_backend->logic().addFault(injected);

    const RawResponse r = RawPost(service, kLogin, kWrongPassword);
    // Even a fault that sends nothing accepts the connection first, and the client has to notice
    // its end instead of waiting until its time-out.
    QVERIFY(r.connected);
    QVERIFY(!r.timedOut);
    QCOMPARE(r.replied, replied);
    QCOMPARE(r.reset, reset);
    QCOMPARE(r.status, status);
    // Garbage is judged by its length and by sample bytes that may stand anywhere in it, as its
    // exact content is not expected.
    if (injected.action == FaultAction::GarbageBody) {
        QCOMPARE(r.body.size(), kGarbageBytes);
        // In the failure message the cast prints \x80 as 128, where a signed char would give -128.
        for (const char c : body)
            QVERIFY2(r.body.contains(c), qPrintable(QString::number(uchar(c))));
    } else {
        QCOMPARE(r.body, body);
    }
    // The log agrees with the client's view, including status 0 for a request that was closed or
    // reset.
    QCOMPARE(m_backend->log().all().last().status, status);

    // It applied to one request only.
    QCOMPARE(RawPost(service, kLogin, kWrongPassword).body, QByteArray("error"));
}

void TestFaults::delayOutlastsTheClientsReadTimeout()
{
    const QString service = m_backend->host(ListenerRole::Service);
    // Two uses: one for PostForm, one for the post in the thread. The delay of 1500 ms is five
    // times the 300 ms each of them waits.
    Fault slow = fault(FaultAction::Normal, 2);
    slow.delayMs = 1500;
    m_backend->logic().addFault(slow);

    // The client's own form post gives up after its read time-out...
    const auto reply = PostForm(QStringLiteral("http://") + service + QLatin1String(kLogin),
                                {{QStringLiteral("UserID"), QStringLiteral("alice")},
                                 {QStringLiteral("Upassword"), QStringLiteral("secret1")}},
                                300);
    QVERIFY(!reply);
    // ...as does a plain one, while other requests are answered meanwhile.
    RawResponse late;
    // The thread writes late through the reference, so it may be read only after join().
    std::thread waiting([&] { late = RawPost(service, kLogin, kWrongPassword, 300); });
    QCOMPARE(RawGet(service, "/lumvexclient/news.htm").status, 200);
    waiting.join();
    QVERIFY(late.timedOut && !late.replied);
    // The delay is on record even though the client had left before a reply could reach it.
    QCOMPARE(m_backend->log().forEndpoint(QStringLiteral("usercheck")).first().delayMs, 1500);

    // Once the fault is used up the endpoint answers at once.
    QCOMPARE(RawPost(service, kLogin, kWrongPassword, 1000).body, QByteArray("error"));
}

void TestFaults::faultsFromTheFixtureFile()
{
    // The primary check host closes discovery connections; the fallback answers.
    QString error;
    const auto fixture = Fixture::fromJson(R"({
        "faults": [
            {"endpoint": "netcheck", "listener": "primary", "reply": "close"},
            {"endpoint": "usercheck", "reply": "newline", "times": 1}
        ]})",
                                           &error);
    QVERIFY2(fixture, qPrintable(error));
    RefServerFixture backend(*fixture);
    QVERIFY2(backend.start(), qPrintable(backend.error()));
    const QByteArray discovery = "/sysadmin/useradmin/netchecklumvex81.php";
    // The first fault gives no "times" and has to last for both rounds, unlike one built by
    // fault(), which defaults to a single use.
    for (int i = 0; i < 2; ++i) {
        QVERIFY(!RawGet(backend.host(ListenerRole::Primary), discovery).replied);
        QCOMPARE(RawGet(backend.host(ListenerRole::Fallback), discovery).status, 200);
    }
    QCOMPARE(RawPost(backend.host(ListenerRole::Service), kLogin, kWrongPassword).body,
             QByteArray("error\r\n"));
    QCOMPARE(RawPost(backend.host(ListenerRole::Service), kLogin, kWrongPassword).body,
             QByteArray("error"));
}

void TestFaults::hostDownAndBackUp()
{
    const int port = m_backend->server().port(ListenerRole::Primary);
    // Kept from before the stop and used again after the restart, which works only if the listener
    // comes back on the same port.
    const QString primary = m_backend->host(ListenerRole::Primary);
    m_backend->server().stopListener(ListenerRole::Primary);
    // Here the connection itself fails, whereas a Close fault lets the client connect and then
    // withholds the reply.
    QVERIFY(!RawGet(primary, "/sysadmin/useradmin/netchecklumvex81.php").connected);
    QVERIFY(
        RawGet(m_backend->host(ListenerRole::Fallback), "/sysadmin/useradmin/netchecklumvex81.php")
            .replied);

    QString error;
    // init() does not restart listeners, so this step is what leaves the shared server complete
    // for a test that follows.
    QVERIFY2(m_backend->server().restartListener(ListenerRole::Primary, &error), qPrintable(error));
    QCOMPARE(m_backend->server().port(ListenerRole::Primary), port);
    QCOMPARE(RawGet(primary, "/sysadmin/useradmin/netchecklumvex81.php").status, 200);
}

void TestFaults::stoppingEndsDelayedReplies()
{
    RefServerFixture backend(RefServerFixture::smallFixture());
    QVERIFY2(backend.start(), qPrintable(backend.error()));
    Fault stuck = fault(FaultAction::Normal, -1);
    // 600000 ms, ten times the client's own limit of 60000 ms, so the delay cannot run out while
    // the client still waits.
    stuck.delayMs = 10 * 60 * 1000;
    backend.logic().addFault(stuck);

    RawResponse r;
    std::thread waiting(
        [&] { r = RawPost(backend.host(ListenerRole::Service), kLogin, kWrongPassword, 60000); });
    // Stopping before the request has arrived could make the connection fail, and r.connected
    // would be false. The log entry proves that the request is in, and the wait for it is limited
    // to 5 seconds.
    QVERIFY(backend.log().waitFor([](const RecordedRequest&) { return true; }, 5000));
    backend.server().stop();
    waiting.join();
    // The connection ended when the server stopped, without a reply, rather than the
    // reply coming ten minutes later.
    QVERIFY(r.connected);
    QVERIFY(!r.timedOut);
    QVERIFY(!r.replied);
}

QTEST_GUILESS_MAIN(TestFaults)
#include "test_faults.moc"
