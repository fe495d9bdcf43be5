// Bad replies from the back end, endpoint family by endpoint family, through the real login
// and refresh flows: slow, empty, broken, oversized, garbled and misencoded replies. For
// each, what the user is told, what the program keeps, that the flow ends within its
// time-outs and that the window keeps handling events while it waits.
#include "backend/digests.h"
#include "backend/endpoints.h"
#include "catalogue/areabar.h"
#include "loginrig.h"
#include "mainwindowfixture.h"
#include "windowpulse.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QTest>

using namespace lumvex;
using refserver::Fault;
using refserver::FaultAction;
using refserver::ListenerRole;
using test::WindowPulse;

namespace {

// The page fetches' read time-out in these tests, short instead of the program's 30 s
// (the mechanism is the same; only the wait is shorter).
constexpr int kTestPageTimeoutMs = 1500;
// Longer than every read time-out of the client, for the delayed rows.
constexpr int kPastLoginTimeoutMs = 2500;
constexpr int kPastPageTimeoutMs = kTestPageTimeoutMs + 1000;
// What a flow may take beyond the sum of its requests' time-outs (local work, the other
// requests of the flow, a loaded machine).
constexpr qint64 kSlackMs = 5000;

const int kDiscoveryMs = kTestPageTimeoutMs;
const int kLoginMs = InfoOf(Endpoint::UserCheck).readTimeoutMs;
const int kListMs = kTestPageTimeoutMs;
const int kRefreshMs = kTestPageTimeoutMs;

// The message for a login that got no usable answer, whether discovery or the account check
// failed.
const QString kNetwork = QStringLiteral("服务器繁忙或此时网络质量差，请重新尝试连接或稍后再试");
// The message for a failed refresh only; a login whose list fails says nothing.
const QString kNoList = QStringLiteral("无法更新服务器列表，请稍后再试");
const QString kDemoSummary = QStringLiteral("到期时间：2027-12-31");
const QString kReplacement = QString(QChar::ReplacementCharacter);

// With no listener named, the rows expect the fault on whichever host is asked; naming one leaves
// the other host to answer properly. FaultAction::Normal with a delay is a correct reply that
// comes late, which is how a silent host is played.
Fault Injected(const char* endpoint, FaultAction action, const char* listener = "", int delayMs = 0)
{
    Fault f;
    f.endpoint = QLatin1String(endpoint);
    f.listener = QLatin1String(listener);
    f.action = action;
    f.delayMs = delayMs;
    return f;
}

// Checks that the flow ended within `budgetMs` (the sum of the time-outs of the requests
// it made) and never kept the window from its events for longer than one request's
// time-out, the most the login and refresh may block it.
#define CHECK_PULSE(pulse, budgetMs, requestTimeoutMs)                                             \
    do {                                                                                           \
        QVERIFY2((pulse).elapsedMs() < (budgetMs) + kSlackMs,                                      \
                 qPrintable(QStringLiteral("took %1 ms").arg((pulse).elapsedMs())));               \
        QVERIFY2((pulse).longestGapMs() < (requestTimeoutMs),                                      \
                 qPrintable(QStringLiteral("window blocked %1 ms").arg((pulse).longestGapMs())));  \
    } while (false)

} // namespace

// Each test follows one pattern: add a single fault to the back end, run the flow between the
// start and stop of a WindowPulse, then compare the request log, the timing, the messages and the
// state that was kept. The flow has finished when the triggering call returns, so the checks need
// no waiting. The login rows use the rig that init() makes; the refresh rows of lineList() build
// their own back end and main window.
class TestBadReplies : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void discovery_data();
    void discovery();
    void accountCheck_data();
    void accountCheck();
    void lineList_data();
    void lineList();

private:
    QStringList listenersOf(const QString& endpoint) const;
    QString listenerOfHost(const QString& host) const;

    std::unique_ptr<test::LoginRig> rig;
};

void TestBadReplies::init()
{
    rig = std::make_unique<test::LoginRig>();
    QVERIFY2(rig->startBackend(), qPrintable(rig->error()));
    rig->createWindows();
    rig->client->setPageReadTimeoutMs(kTestPageTimeoutMs);
}

void TestBadReplies::cleanup()
{
    rig.reset();
}

// Gives one name per request in the log's order, so comparing with {"primary", "fallback"} checks
// the number of requests and their order as well as the hosts.
QStringList TestBadReplies::listenersOf(const QString& endpoint) const
{
    QStringList listeners;
    for (const auto& request : rig->backend.log().forEndpoint(endpoint))
        listeners << request.listener;
    return listeners;
}

// An unknown host is returned as it is, so a failed comparison prints the address that was really
// stored.
QString TestBadReplies::listenerOfHost(const QString& host) const
{
    for (const ListenerRole role : refserver::kAllListeners) {
        if (rig->backend.host(role) == host)
            return refserver::ListenerName(role);
    }
    return host;
}

void TestBadReplies::discovery_data()
{
    QTest::addColumn<Fault>("fault"); // on netcheck
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QString>("serviceHost"); // listener ServiceHost names; "" none
    QTest::addColumn<int>("budgetMs");

    const QStringList both{"primary", "fallback"};
    const QStringList primary{"primary"};
    // The worst case, with both discovery hosts timing out before the account check and the list.
    // The rows share it, although those that end at discovery need less.
    const int fast = 2 * kDiscoveryMs + kLoginMs + kListMs;
    // Only the primary is delayed, so one time-out is spent and the fallback's reply is the one
    // used; ServiceHost must then name the fallback listener.
    QTest::newRow("primary silent past the time-out: the fallback serves")
        << Injected("netcheck", FaultAction::Normal, "primary", kPastPageTimeoutMs) << both
        << "fallback" << fast;
    // An empty reply counts as no answer, so the second host is still asked. Garbage, further
    // down, does count as an answer and stops the search at the primary.
    QTest::newRow("empty body from both: no answer")
        << Injected("netcheck", FaultAction::EmptyBody) << both << "" << fast;
    QTest::newRow("a line break after the last field is read as before")
        << Injected("netcheck", FaultAction::TrailingNewline) << primary << "service" << fast;
    QTest::newRow("HTTP 500 from both: no answer")
        << Injected("netcheck", FaultAction::ServerError) << both << "" << fast;
    QTest::newRow("both reset the connection: no answer")
        << Injected("netcheck", FaultAction::Reset) << both << "" << fast;
    QTest::newRow("a huge body from both is no answer")
        << Injected("netcheck", FaultAction::HugeBody) << both << "" << fast;
    QTest::newRow("garbage names no host: refused, nothing taken from it")
        << Injected("netcheck", FaultAction::GarbageBody) << primary << "" << fast;
    QTest::newRow("bytes outside GB18030 in the last field are read as before")
        << Injected("netcheck", FaultAction::InvalidEncoding) << primary << "service" << fast;
}

void TestBadReplies::discovery()
{
    QFETCH(Fault, fault);
    QFETCH(QStringList, asked);
    QFETCH(QString, serviceHost);
    QFETCH(int, budgetMs);

    // The fault has to be in place before the login starts, because netcheck is the first request
    // of the flow.
    rig->backend.logic().addFault(fault);
    WindowPulse pulse;
    rig->loginAs(QStringLiteral("demo"), QStringLiteral("demo123"));
    pulse.stop();

    const LoginState& s = rig->state.login;
    QCOMPARE(listenersOf(QStringLiteral("netcheck")), asked);
    // Two hosts may be tried, but the window must get to its events between them, so the longest
    // gap is held to one time-out and not to the sum.
    CHECK_PULSE(pulse, budgetMs, kDiscoveryMs);
    if (serviceHost.isEmpty()) {
        // The network message; no login state was taken from the reply, nothing else asked.
        QCOMPARE(s.LoggedIn, false);
        QCOMPARE(rig->recorder.boxes.size(), 1);
        QCOMPARE(rig->recorder.lastText(), kNetwork);
        QVERIFY(rig->login->statusLabel->isHidden());
        QVERIFY(s.ServiceHost.isEmpty() && s.FallbackServiceHost.isEmpty());
        QVERIFY(s.LocalAddress.isEmpty() && s.BypassAddress.isEmpty() &&
                s.LatestVersion.isEmpty() && s.HeartbeatIntervalMs.isEmpty());
        // Without a service host the flow must stop here; an account check in the log would mean
        // that it went on with an unusable reply.
        QVERIFY(rig->backend.log().forEndpoint(QStringLiteral("usercheck")).isEmpty());
        QCOMPARE(rig->login->result(), int(QDialog::Rejected));
        return;
    }
    QVERIFY(rig->recorder.boxes.isEmpty());
    QCOMPARE(s.LoggedIn, true);
    QCOMPARE(listenerOfHost(s.ServiceHost), serviceHost);
    // The reply's values, as the fixture holds them.
    const refserver::Discovery sent = rig->backend.logic().fixture().discovery;
    QCOMPARE(s.LatestVersion, sent.version);
    QCOMPARE(s.HeartbeatIntervalMs, sent.heartbeatMs);
    QCOMPARE(s.BypassAddress, sent.bypassAddress);
}

void TestBadReplies::accountCheck_data()
{
    QTest::addColumn<Fault>("fault"); // on usercheck
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("summary"); // what the accepted summary holds
    QTest::addColumn<QString>("serviceHost");
    QTest::addColumn<int>("budgetMs");

    const QStringList once{"service"};
    const QStringList twice{"service", "fallback"};
    // The two budgets differ by one account check time-out, for the rows where a second host is
    // asked.
    const int one = kDiscoveryMs + kLoginMs + kListMs;
    const int two = kDiscoveryMs + 2 * kLoginMs + kListMs;
    QTest::newRow("both hosts silent past the time-out: no answer")
        << Injected("usercheck", FaultAction::Normal, "", kPastLoginTimeoutMs) << "demo123" << twice
        << false << ""
        << "service" << two;
    // The host that answers becomes the service host, so ServiceHost moves to the fallback. When
    // neither answers, as in the row above, it keeps the value from discovery.
    QTest::newRow("service host silent past the time-out: the fallback answers")
        << Injected("usercheck", FaultAction::Normal, "service", kPastLoginTimeoutMs) << "demo123"
        << twice << true << kDemoSummary << "fallback" << two;
    // Unlike in discovery, an empty reply ends the check at the first host, so the smaller budget
    // applies.
    QTest::newRow("empty body: no answer, and no second host")
        << Injected("usercheck", FaultAction::EmptyBody) << "demo123" << once << false << ""
        << "service" << one;
    // The one row with a wrong password: it makes the back end send its error reply, to which the
    // fault adds a line break. The expected summary is that reply with the line break kept.
    QTest::newRow("error followed by a line break is no token: accepted")
        << Injected("usercheck", FaultAction::TrailingNewline) << "wrong" << once << true
        << "error\r\n"
        << "service" << one;
    QTest::newRow("HTTP 500 from both hosts: no answer")
        << Injected("usercheck", FaultAction::ServerError) << "demo123" << twice << false << ""
        << "service" << two;
    QTest::newRow("both hosts reset the connection: no answer")
        << Injected("usercheck", FaultAction::Reset) << "demo123" << twice << false << ""
        << "service" << two;
    QTest::newRow("a huge body from both hosts is no answer")
        << Injected("usercheck", FaultAction::HugeBody) << "demo123" << twice << false << ""
        << "service" << two;
    QTest::newRow("garbage is another reply: accepted as the summary")
        << Injected("usercheck", FaultAction::GarbageBody) << "demo123" << once << true << ""
        << "service" << one;
    // The valid part of the reply must survive, with the replacement character straight after the
    // date.
    QTest::newRow("bytes outside GB18030 become replacement characters")
        << Injected("usercheck", FaultAction::InvalidEncoding) << "demo123" << once << true
        << kDemoSummary + kReplacement << "service" << one;
}

void TestBadReplies::accountCheck()
{
    QFETCH(Fault, fault);
    QFETCH(QString, password);
    QFETCH(QStringList, asked);
    QFETCH(bool, loggedIn);
    QFETCH(QString, summary);
    QFETCH(QString, serviceHost);
    QFETCH(int, budgetMs);

    rig->backend.logic().addFault(fault);
    WindowPulse pulse;
    rig->loginAs(QStringLiteral("demo"), password);
    pulse.stop();

    const LoginState& s = rig->state.login;
    QCOMPARE(listenersOf(QStringLiteral("usercheck")), asked);
    // Discovery and the list are not delayed here, so the longest gap comes from the account check
    // and is held to one of its time-outs, even where two hosts are tried.
    CHECK_PULSE(pulse, budgetMs, kLoginMs);
    QCOMPARE(s.LoggedIn, loggedIn);
    QCOMPARE(listenerOfHost(s.ServiceHost), serviceHost);
    if (!loggedIn) {
        QCOMPARE(rig->recorder.boxes.size(), 1);
        QCOMPARE(rig->recorder.lastText(), kNetwork);
        QVERIFY(rig->login->statusLabel->isHidden());
        // A check without an answer must not leave the typed name or password in the login state,
        // where later requests could take them for an accepted account.
        QVERIFY(s.UserName.isEmpty() && s.UserPassword.isEmpty() && s.AccountSummary.isEmpty());
        QVERIFY(s.RegisterUrl.isEmpty());
        QVERIFY(rig->backend.log().forEndpoint(QStringLiteral("vpnlist")).isEmpty());
        QCOMPARE(rig->login->result(), int(QDialog::Rejected));
        return;
    }
    QVERIFY(rig->recorder.boxes.isEmpty());
    QVERIFY(!s.AccountSummary.isEmpty());
    // Only the start is compared, because the back end may append more to the summary. The failure
    // text is cut to 80 characters, as a bad reply can be long.
    QVERIFY2(s.AccountSummary.startsWith(summary), qPrintable(s.AccountSummary.left(80)));
    QCOMPARE(rig->main->accountLabel->text(), QStringLiteral("用户名：demo  ") + s.AccountSummary);
    QCOMPARE(s.AccountExpired, QString());
    // The list is asked for once, from the host that answered the account check: after a failover
    // that is the fallback, not the host discovery named.
    QCOMPARE(listenersOf(QStringLiteral("vpnlist")), QStringList{serviceHost});
    QCOMPARE(rig->login->result(), int(QDialog::Accepted));
}

void TestBadReplies::lineList_data()
{
    QTest::addColumn<bool>("refresh"); // false: the first list, fetched by the login
    // Stored as an int and turned back into a FaultAction in lineList().
    QTest::addColumn<int>("action");   // a FaultAction
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QString>("message"); // "" for none
    QTest::addColumn<int>("areas");       // areas afterwards; -1: whatever the body reads as

    // Called once per flow, so the same eight faults make sixteen rows, told apart by the prefix.
    // What differs is the outcome: a failed list leaves a login with no areas and no message, but
    // a refresh with its one old area and a message.
    const auto rows = [](bool refresh) {
        const QString when = refresh ? QStringLiteral("refresh: ") : QStringLiteral("login: ");
        // The first list after the demo login has six areas, a refreshed one (of the small
        // fixture) one; the list before a refresh has one old area.
        const int full = refresh ? 1 : 6;
        const QString noList = refresh ? kNoList : QString();
        const int kept = refresh ? 1 : 0; // a failed refresh keeps the old list
        const auto row = [&](const char* name) -> QTestData& {
            return QTest::newRow(qPrintable(when + QLatin1String(name)));
        };
        row("silent past the time-out")
            << refresh << int(FaultAction::Normal) << kPastPageTimeoutMs << noList << kept;
        row("empty body") << refresh << int(FaultAction::EmptyBody) << 0 << noList << kept;
        row("a line break after the list")
            << refresh << int(FaultAction::TrailingNewline) << 0 << "" << full;
        row("HTTP 500") << refresh << int(FaultAction::ServerError) << 0 << noList << kept;
        row("connection reset") << refresh << int(FaultAction::Reset) << 0 << noList << kept;
        row("huge body") << refresh << int(FaultAction::HugeBody) << 0 << noList << kept;
        // The client may read some areas out of garbage or none, so no number is fixed; -1 makes
        // lineList() skip that comparison.
        row("garbage") << refresh << int(FaultAction::GarbageBody) << 0 << "" << -1;
        row("bytes outside GB18030")
            << refresh << int(FaultAction::InvalidEncoding) << 0 << "" << full;
    };
    rows(false);
    rows(true);
}

void TestBadReplies::lineList()
{
    QFETCH(bool, refresh);
    QFETCH(int, action);
    QFETCH(int, delayMs);
    QFETCH(QString, message);
    QFETCH(int, areas);

    if (!refresh) {
        rig->backend.logic().addFault(Injected("vpnlist", FaultAction(action), "", delayMs));
        WindowPulse pulse;
        rig->loginAs(QStringLiteral("demo"), QStringLiteral("demo123"));
        pulse.stop();
        CHECK_PULSE(pulse, kDiscoveryMs + kLoginMs + kListMs, kListMs);
        // The login goes on whatever the list; no message.
        QVERIFY(rig->state.login.LoggedIn);
        QVERIFY(rig->recorder.boxes.isEmpty());
        QCOMPARE(listenersOf(QStringLiteral("vpnlist")).size(), 1);
        if (areas >= 0)
            QCOMPARE(rig->catalogue.listAreas().size(), areas);
        return;
    }

    // A window logged in to the small fixture, showing an old list.
    test::RefServerFixture backend(test::RefServerFixture::smallFixture());
    QVERIFY2(backend.start(), qPrintable(backend.error()));
    test::MainWindowFixture main(QStringLiteral("[旧区]\n旧线路=SCR,1%,1,1|1\n"));
    main.state.login.ServiceHost = backend.host(ListenerRole::Service);
    main.state.login.UserName = QStringLiteral("alice");
    main.state.login.ViewToken = ComputeLoginDigests("alice", "secret1").ViewToken;
    main.startUp();
    main.refresh->setPageReadTimeoutMs(kTestPageTimeoutMs);
    backend.logic().addFault(Injected("flushvpnlist", FaultAction(action), "", delayMs));

    WindowPulse pulse;
    main.window->refreshLinesAction->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!main.refresh->waiting(), 4 * kRefreshMs);
    pulse.stop();
    CHECK_PULSE(pulse, kRefreshMs, kRefreshMs);
    QCOMPARE(backend.log().forEndpoint(QStringLiteral("flushvpnlist")).size(), 1);
    QCOMPARE(main.presenter.boxes.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        QCOMPARE(main.presenter.lastText(), message);
        QCOMPARE(main.catalogue.listAreas(), QStringList{"旧区"});
        QCOMPARE(main.window->areaBar->item(0)->text(), QStringLiteral("旧区"));
        return;
    }
    if (areas >= 0)
        QCOMPARE(main.catalogue.listAreas().size(), areas);
    // What the window shows is the new list, whatever it holds.
    QCOMPARE(main.window->areaBar->count(), main.catalogue.listAreas().size());
}

QTEST_MAIN(TestBadReplies)
#include "test_badreplies.moc"
