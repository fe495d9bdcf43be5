// The public address of each connection, asked of the reference back end's discovery
// page after the connection came up on the simulated dialer: what the status area shows,
// the unchanged-address notice after an IP change, and the history with its window.
#include "app/publiciphistorywindow.h"
#include "common/language.h"
#include "connectionrig.h"
#include "tunnel/connectiontexts.h"
#include "tunnel/publicip.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace lumvex;
using refserver::Fault;
using refserver::FaultAction;

namespace {

const QString kHongKong = QStringLiteral("香港");
const QString kFirstLine = QStringLiteral("香港01");
const QString kRefusingLine = QStringLiteral("香港07");
// A short wait for check hosts that do not answer.
constexpr int kTestTimeoutMs = 1000;
// The clock's time when the first connection comes up.
constexpr qint64 kConnectedAtMs = 1500;

// The discovery answers the back end gives in turn: the login's first, then one per
// question.
refserver::Fixture WithAddresses(const QStringList& addresses)
{
    refserver::Fixture fixture = refserver::Fixture::demo();
    fixture.discovery.localAddresses = addresses;
    return fixture;
}

// An empty listener name hits both check hosts, while "primary" leaves the fallback working. The
// body matters only for the action that sends a custom one.
Fault NetcheckFault(const char* listener, FaultAction action, int delayMs = 0)
{
    Fault fault;
    fault.endpoint = QStringLiteral("netcheck");
    fault.listener = QLatin1String(listener);
    fault.action = action;
    fault.delayMs = delayMs;
    fault.body = "garbage";
    return fault;
}

// The connection rig with the public address check as the program wires it.
struct PublicIpRig
{
    // Takes the fixture by value and moves it into the rig, so the addresses have to be complete
    // before the object is built.
    explicit PublicIpRig(refserver::Fixture fixture) : rig(std::move(fixture)) {}

    // As long as this has not returned true, `publicIp` is null. The check is created after the
    // rig has started, since it needs the back end's hosts and the window.
    bool start()
    {
        if (!rig.start())
            return false;
        rig.l2tp.setIpsecFlag();
        // The clock follows the rig's simulated time, which makes the times in the history exact:
        // a connection that comes up at 1500 ms is recorded at the start time plus 1.5 s. The
        // timeout, however, runs in real time.
        publicIp = std::make_unique<PublicIpController>(
            PublicIpController::Dependencies{
                .view = rig.window->publicIpView(),
                .messages = rig.messages,
                .hosts = rig.backend.hosts(),
                .sourceAddress = {},
                .clock = [this] { return test::ConnectionRig::startTime().addMSecs(rig.nowMs); },
                .timeoutMs = kTestTimeoutMs,
            },
            *rig.controller);
        ConnectPublicIp(*rig.window, *publicIp);
        return true;
    }

    // Dials at `atMs` and polls 1.5 s later, so connectAt(10000) comes up at 11500. It returns
    // before the check host's answer is in, so callers have to wait for that themselves.
    void connectAt(qint64 atMs)
    {
        rig.connect(kHongKong, kFirstLine, atMs);
        rig.pollAt(atMs + kConnectedAtMs);
    }

    // Uses the controller's own IP change calls instead of the buttons, because only a connection
    // made this way is compared with the previous address. The hang-up settles before the clock
    // moves and the new dial starts.
    void ipChangeAt(qint64 atMs)
    {
        rig.controller->disconnectForIpChange();
        rig.settle();
        rig.nowMs = atMs;
        rig.controller->ipChangeConnect();
        rig.settle();
        rig.pollAt(atMs + kConnectedAtMs);
    }

    QLabel* label() const { return rig.window->publicAddressLabel; }
    bool red() const { return label()->palette().color(QPalette::WindowText) == Qt::red; }
    // Questions the check hosts got after the login's discovery.
    qsizetype questions() { return rig.requests("netcheck").size() - 1; }

    // Must outlive `publicIp`, which uses its controller and window, and so is declared first.
    test::ConnectionRig rig;
    std::unique_ptr<PublicIpController> publicIp;
};

} // namespace

class TestPublicIp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void shownAfterConnecting_data();
    void shownAfterConnecting();
    void checkHostAnswers_data();
    void checkHostAnswers();
    void unchangedAfterIpChange_data();
    void unchangedAfterIpChange();
    void answerOfAnEndedConnectionIsDropped();
    void historyKeepsTheLastTwenty();
};

void TestPublicIp::shownAfterConnecting_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("fetching");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Simplified") << kSimplifiedChinese << "正在获取公网IP…"
                                << "公网IP：198.51.100.37";
    QTest::newRow("English") << kEnglish << "Getting public IP…"
                             << "Public IP: 198.51.100.37";
    QTest::newRow("Traditional") << kTraditionalChinese << "正在獲取公網IP…"
                                 << "公網IP：198.51.100.37";
}

void TestPublicIp::shownAfterConnecting()
{
    QFETCH(int, language);
    QFETCH(QString, fetching);
    QFETCH(QString, shown);

    PublicIpRig t(WithAddresses({QStringLiteral("203.0.113.25"), QStringLiteral("198.51.100.37")}));
    QVERIFY2(t.start(), qPrintable(t.rig.backend.error()));
    t.rig.state.login.LanguageCode = language;
    t.connectAt(0);
    // Read without waiting: the answer has not been handled yet, so the label still holds the text
    // for the open question.
    QCOMPARE(t.label()->text(), fetching);
    QTRY_COMPARE(t.label()->text(), shown);
    QVERIFY(!t.red());
    // The connection's own status stays as it was.
    QCOMPARE(t.rig.window->statusLabel->text(),
             t.rig.messages.localize(connectiontext::kConnectedStatus));
    QCOMPARE(t.publicIp->currentAddress(), QStringLiteral("198.51.100.37"));
    QCOMPARE(t.publicIp->history().size(), 1);
    const PublicIpRecord& record = t.publicIp->history().first();
    QCOMPARE(record.lineName, kFirstLine);
    QCOMPARE(record.time, test::ConnectionRig::startTime().addMSecs(kConnectedAtMs));

    // Disconnected: the field is emptied.
    t.rig.window->disconnectButton->click();
    // Ending the connection clears the label and the current address together, so no old address
    // stays on show while disconnected.
    t.rig.settle();
    QCOMPARE(t.label()->text(), QString());
    QCOMPARE(t.publicIp->currentAddress(), QString());
}

void TestPublicIp::checkHostAnswers_data()
{
    QTest::addColumn<QList<Fault>>("faults");
    QTest::addColumn<QString>("shown");
    // Counted without the login's own discovery. Each host gets at most one question, so 2 means
    // that the fallback was asked too.
    QTest::addColumn<int>("questions");

    const QString found = QStringLiteral("公网IP：198.51.100.37");
    const QString none = QStringLiteral("公网IP：无应答");
    QTest::newRow("primary answers") << QList<Fault>{} << found << 1;
    QTest::newRow("primary closes: the fallback answers")
        << QList<Fault>{NetcheckFault("primary", FaultAction::Close)} << found << 2;
    // The primary's answer would take 3000 ms against a timeout of 1000 ms, so the check gives up
    // on it and asks the fallback.
    QTest::newRow("primary too slow: the fallback answers")
        << QList<Fault>{NetcheckFault("primary", FaultAction::Normal, 3 * kTestTimeoutMs)} << found
        << 2;
    QTest::newRow("neither answers")
        << QList<Fault>{NetcheckFault("", FaultAction::EmptyBody)} << none << 2;
    // A body that arrives but holds no address ends the check with one question. The empty body in
    // the row above counts as no answer and moves on to the fallback.
    QTest::newRow("an answer without an address")
        << QList<Fault>{NetcheckFault("primary", FaultAction::CustomBody)} << none << 1;
}

void TestPublicIp::checkHostAnswers()
{
    QFETCH(QList<Fault>, faults);
    QFETCH(QString, shown);
    QFETCH(int, questions);

    // A question the fault answers takes an address of the list too.
    const QString found = QStringLiteral("198.51.100.37");
    PublicIpRig t(WithAddresses({QStringLiteral("203.0.113.25"), found, found}));
    QVERIFY2(t.start(), qPrintable(t.rig.backend.error()));
    // Added after the start, because the login's discovery uses the same endpoint and would
    // otherwise meet the fault.
    for (const Fault& fault : faults)
        t.rig.backend.logic().addFault(fault);
    // The signal comes once per finished check, also when no address was found, so it serves as
    // the end mark for every row.
    QSignalSpy answers(t.publicIp.get(), &PublicIpController::addressFound);
    t.connectAt(0);
    // Leaves room for the slow row, which spends a full 1000 ms on the primary before the fallback
    // is asked.
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, 5 * kTestTimeoutMs);
    QCOMPARE(t.label()->text(), shown);
    const bool answered = shown != QStringLiteral("公网IP：无应答");
    QCOMPARE(t.red(), !answered);
    // A check without an answer leaves no record in the history.
    QCOMPARE(t.publicIp->history().size(), answered ? 1 : 0);
    // One attempt per check host.
    QCOMPARE(t.questions(), questions);
}

void TestPublicIp::unchangedAfterIpChange_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QString>("then"); // after the first connection's answer
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("red");

    const QString login = QStringLiteral("203.0.113.25");
    const QString first = QStringLiteral("198.51.100.37");
    const QString second = QStringLiteral("192.0.2.143");
    QTest::newRow("IP change, a new address") << QStringList{login, first, second} << "change"
                                              << "公网IP：192.0.2.143" << false;
    QTest::newRow("IP change, the same address") << QStringList{login, first, first} << "change"
                                                 << "公网IP：198.51.100.37  IP 未改变" << true;
    // Same addresses as the row above; only the way of connecting differs, so the notice depends
    // on the change and not on the address alone.
    QTest::newRow("the user connects again to the same address")
        << QStringList{login, first, first} << "reconnect"
        << "公网IP：198.51.100.37" << false;
    // The user's own connect after a change that never got through is no change.
    QTest::newRow("a refused IP change, then the user connects again")
        << QStringList{login, first, first} << "refused change, reconnect"
        << "公网IP：198.51.100.37" << false;
    // The first connection had no address to compare with.
    QTest::newRow("IP change after no answer")
        << QStringList{login, QStringLiteral("no address"), first} << "change"
        << "公网IP：198.51.100.37" << false;
}

void TestPublicIp::unchangedAfterIpChange()
{
    QFETCH(QStringList, addresses);
    QFETCH(QString, then);
    QFETCH(QString, shown);
    QFETCH(bool, red);

    PublicIpRig t(WithAddresses(addresses));
    QVERIFY2(t.start(), qPrintable(t.rig.backend.error()));
    QSignalSpy found(t.publicIp.get(), &PublicIpController::addressFound);
    t.connectAt(0);
    // The first answer must be in before the next step. Otherwise there would be no address to
    // compare with, and ending the connection would abandon the question.
    QTRY_COMPARE(found.size(), 1);
    if (then == QLatin1String("change")) {
        t.ipChangeAt(10000);
    } else if (then == QLatin1String("reconnect")) {
        t.rig.window->disconnectButton->click();
        t.rig.settle();
        t.connectAt(10000);
    } else {
        // The change dials 香港07, which refuses the account after 2 s.
        t.rig.controller->disconnectForIpChange();
        t.rig.settle();
        t.rig.choose(kHongKong, kRefusingLine);
        t.rig.nowMs = 10000;
        t.rig.controller->ipChangeConnect();
        t.rig.settle();
        // 2.5 s after the dial at 10000, so the refusal after 2 s has already happened.
        t.rig.pollAt(12500);
        QVERIFY(!t.rig.state.connection.VpnConnected);
        t.connectAt(20000);
    }
    // In the refused case three dials give only two signals, since the connection that never came
    // up asks nothing.
    QTRY_COMPARE(found.size(), 2);
    QCOMPARE(t.label()->text(), shown);
    QCOMPARE(t.red(), red);
    // The next change compares with this connection's address.
    QCOMPARE(t.publicIp->currentAddress(), shown.section(QChar(0xFF1A), 1).section(u' ', 0, 0));
}

// The question of a connection that ended is abandoned; its late answer changes nothing.
void TestPublicIp::answerOfAnEndedConnectionIsDropped()
{
    PublicIpRig t(WithAddresses({QStringLiteral("203.0.113.25"), QStringLiteral("198.51.100.37"),
                                 QStringLiteral("192.0.2.143")}));
    QVERIFY2(t.start(), qPrintable(t.rig.backend.error()));
    // Half the timeout, 500 ms: slow enough for the disconnect to come first, yet an answer that
    // would have counted had the connection stayed up.
    Fault slow = NetcheckFault("primary", FaultAction::Normal, kTestTimeoutMs / 2);
    // Only the first connection's question is delayed; the second one gets its answer at once.
    slow.times = 1;
    t.rig.backend.logic().addFault(slow);
    QSignalSpy found(t.publicIp.get(), &PublicIpController::addressFound);
    t.connectAt(0);
    t.rig.window->disconnectButton->click();
    t.rig.settle();
    QCOMPARE(t.label()->text(), QString());
    t.connectAt(10000);
    // The abandoned question ended (without an answer) before the second one started.
    QTRY_COMPARE(found.size(), 1);
    // Two connections came up but just one record exists, so the abandoned question added nothing.
    QCOMPARE(t.publicIp->history().size(), 1);
    // Taken from the history instead of being fixed, because the abandoned question may or may not
    // have used up an address of the list.
    const QString address = t.publicIp->history().first().address;
    QVERIFY(!address.isEmpty());
    QCOMPARE(found.first().first().toString(), address);
    QCOMPARE(t.label()->text(), QStringLiteral("公网IP：") + address);
}

void TestPublicIp::historyKeepsTheLastTwenty()
{
    constexpr int kConnections = PublicIpController::kHistoryLimit + 2;
    QStringList addresses{QStringLiteral("203.0.113.25")};
    for (int i = 1; i <= kConnections; ++i)
        addresses << QStringLiteral("198.51.100.%1").arg(i);
    PublicIpRig t(WithAddresses(addresses));
    QVERIFY2(t.start(), qPrintable(t.rig.backend.error()));
    QSignalSpy found(t.publicIp.get(), &PublicIpController::addressFound);

    // The window opened from the menu follows the history while it is open.
    MainWindow& w = *t.rig.window;
    // Opened while the history is still empty, so every entry found in it later must have arrived
    // through updates.
    w.publicIpHistoryAction->trigger();
    auto* window = w.findChild<PublicIpHistoryWindow*>();
    QVERIFY(window);
    QCOMPARE(window->list->count(), 0);

    for (int i = 1; i <= kConnections; ++i) {
        t.connectAt(i * 10000);
        // Waits for each answer before disconnecting, as an abandoned question would leave a gap
        // in the history.
        QTRY_COMPARE(found.size(), i);
        w.disconnectButton->click();
        t.rig.settle();
    }
    const QList<PublicIpRecord>& history = t.publicIp->history();
    QCOMPARE(history.size(), PublicIpController::kHistoryLimit);
    QCOMPARE(history.first().address, QStringLiteral("198.51.100.3"));
    QCOMPARE(history.last().address, QStringLiteral("198.51.100.%1").arg(kConnections));
    QCOMPARE(history.last().time,
             test::ConnectionRig::startTime().addMSecs(kConnections * 10000 + kConnectedAtMs));

    QCOMPARE(window->list->count(), PublicIpController::kHistoryLimit);
    // The list runs from the oldest record to the newest, like the history. This one is the third
    // connection, 3 × 10000 + 1500 = 31500 ms after the rig's start time, shown in whole seconds.
    QCOMPARE(window->list->item(0)->text(),
             QStringLiteral("2026-12-14 09:05:34  香港01  198.51.100.3"));
    window->copyButton->click();
    QCOMPARE(QApplication::clipboard()->text(), t.publicIp->historyText());
    // One window: the menu item again shows the same one.
    w.publicIpHistoryAction->trigger();
    QCOMPARE(w.findChildren<PublicIpHistoryWindow*>().size(), 1);
}

QTEST_MAIN(TestPublicIp)
#include "test_publicip.moc"
