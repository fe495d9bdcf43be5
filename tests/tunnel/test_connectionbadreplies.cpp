// Bad replies from the back end while connecting, while connected and while disconnecting:
// the dial authorisation (ipcheck), the heartbeat and the stop report, each slow, empty,
// broken, oversized, garbled or misencoded. For each, what the user is told, what the
// connection does, that the step ends within its request's time-out and that the window
// keeps handling events while it waits.
#include "backend/endpoints.h"
#include "connectionrig.h"
#include "tunnel/heartbeat.h"
#include "windowpulse.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace lumvex;
using refserver::Fault;
using refserver::FaultAction;
using test::WindowPulse;

namespace {

const QString kHongKong = QStringLiteral("香港");
// The back end answers it with the check token.
const QString kTokenLine = QStringLiteral("香港04");
// The back end answers it with line credentials, which turn the reports on.
const QString kCredentialsLine = QStringLiteral("香港05");

const int kIpcheckMs = InfoOf(Endpoint::IpCheck).readTimeoutMs;
const int kHeartbeatMs = InfoOf(Endpoint::StatusCheck).readTimeoutMs;
const int kStopReportMs = InfoOf(Endpoint::StopCheck).readTimeoutMs;
// Past the longest of those time-outs, for the delayed rows.
constexpr int kPastTimeoutMs = 4600;
// What a step may take beyond its request's time-out (local work, a loaded machine).
constexpr qint64 kSlackMs = 3000;

const QString kPoorNetwork = QStringLiteral("服务器繁忙或此时网络质量差，请更换线路或稍后再试");
const QString kLineQueryFailed =
    QStringLiteral("无法向服务器查询线路信息，请重新尝试连接或稍后再试.");
const QString kDisconnected = QStringLiteral("连接已经断开");

Fault Injected(const char* endpoint, FaultAction action, int delayMs = 0)
{
    Fault f;
    f.endpoint = QLatin1String(endpoint);
    f.action = action;
    f.delayMs = delayMs;
    return f;
}

// Every bad reply of the back end as a row: name, action, delay.
struct BadReply
{
    const char* name;
    FaultAction action;
    int delayMs;
};

const BadReply kBadReplies[] = {
    {"silent past the time-out", FaultAction::Normal, kPastTimeoutMs},
    {"empty body", FaultAction::EmptyBody, 0},
    {"a line break after the reply", FaultAction::TrailingNewline, 0},
    {"HTTP 500", FaultAction::ServerError, 0},
    {"connection reset", FaultAction::Reset, 0},
    {"huge body", FaultAction::HugeBody, 0},
    {"garbage", FaultAction::GarbageBody, 0},
    {"bytes outside GB18030", FaultAction::InvalidEncoding, 0},
};

// Checks that a step ended within its request's time-out and never kept the window from
// its events that long.
#define CHECK_PULSE(pulse, requestTimeoutMs)                                                       \
    do {                                                                                           \
        QVERIFY2((pulse).elapsedMs() < (requestTimeoutMs) + kSlackMs,                              \
                 qPrintable(QStringLiteral("took %1 ms").arg((pulse).elapsedMs())));               \
        QVERIFY2((pulse).longestGapMs() < (requestTimeoutMs),                                      \
                 qPrintable(QStringLiteral("window blocked %1 ms").arg((pulse).longestGapMs())));  \
    } while (false)

// Connected on the credentials line as `user`: reports are on.
bool ConnectReported(test::ConnectionRig& rig, const QString& user, const QString& password)
{
    if (!rig.start(user, password))
        return false;
    rig.l2tp.setIpsecFlag();
    rig.connect(kHongKong, kCredentialsLine);
    rig.pollAt(1500);
    return rig.state.connection.VpnConnected;
}

} // namespace

class TestConnectionBadReplies : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void ipcheck_data();
    void ipcheck();
    void heartbeat_data();
    void heartbeat();
    void stopReport_data();
    void stopReport();
};

void TestConnectionBadReplies::ipcheck_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("box");    // "" for none
    QTest::addColumn<QString>("status"); // the status line afterwards
    QTest::addColumn<bool>("dialled");

    const auto row = [](const char* name, const QString& line, FaultAction action,
                        int delayMs = 0) -> QTestData& {
        return QTest::newRow(name) << line << Injected("ipcheck", action, delayMs);
    };
    // No answer: the disconnect, then the network message on the status line.
    row("silent past the time-out: no answer", kCredentialsLine, FaultAction::Normal,
        kPastTimeoutMs)
        << "" << kPoorNetwork << false;
    row("empty body: no answer", kCredentialsLine, FaultAction::EmptyBody)
        << "" << kPoorNetwork << false;
    row("HTTP 500: no answer", kCredentialsLine, FaultAction::ServerError)
        << "" << kPoorNetwork << false;
    row("connection reset: no answer", kCredentialsLine, FaultAction::Reset)
        << "" << kPoorNetwork << false;
    row("huge body: no answer", kCredentialsLine, FaultAction::HugeBody)
        << "" << kPoorNetwork << false;
    // Another reply without a dial name: the query message, then the disconnect.
    row("check token and a line break is no token: refused", kTokenLine,
        FaultAction::TrailingNewline)
        << kLineQueryFailed << kDisconnected << false;
    row("garbage: refused", kCredentialsLine, FaultAction::GarbageBody)
        << kLineQueryFailed << kDisconnected << false;
    row("check token and bytes outside GB18030: refused", kTokenLine, FaultAction::InvalidEncoding)
        << kLineQueryFailed << kDisconnected << false;
    // Line credentials followed by more text still name the line's dial user.
    row("line credentials and bytes outside GB18030: dialled", kCredentialsLine,
        FaultAction::InvalidEncoding)
        << "" << QString() << true;
}

void TestConnectionBadReplies::ipcheck()
{
    QFETCH(QString, line);
    QFETCH(Fault, fault);
    QFETCH(QString, box);
    QFETCH(QString, status);
    QFETCH(bool, dialled);

    test::ConnectionRig rig;
    QVERIFY2(rig.start(), qPrintable(rig.backend.error()));
    rig.l2tp.setIpsecFlag();
    rig.backend.logic().addFault(fault);
    const QString before = rig.window->statusLabel->text();
    WindowPulse pulse;
    rig.connect(kHongKong, line);
    pulse.stop();

    QCOMPARE(rig.requests("ipcheck").size(), 1);
    CHECK_PULSE(pulse, kIpcheckMs);
    QCOMPARE(rig.presenter.boxes.size(), box.isEmpty() ? 0 : 1);
    QCOMPARE(rig.presenter.lastText(), box);
    QCOMPARE(rig.state.connection.ConnHandle != 0, dialled);
    if (dialled) {
        QCOMPARE(rig.dialled().userName, QStringLiteral("hk05dial"));
        QVERIFY(!rig.window->connectButton->isEnabled());
        return;
    }
    QVERIFY(rig.window->statusLabel->text() != before);
    QCOMPARE(rig.window->statusLabel->text(), status);
    // Back to idle: nothing dialled, nothing running, the window unlocked.
    QCOMPARE(rig.dialer->activeConnection().handle, 0u);
    QVERIFY(!rig.state.connection.VpnConnected);
    QVERIFY(rig.window->connectButton->isEnabled());
    QVERIFY(rig.window->lineTree->isEnabled());
    QVERIFY(rig.runningTimers().isEmpty());
    QVERIFY(rig.requests("stopcheck").isEmpty());
}

void TestConnectionBadReplies::heartbeat_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("completed"); // a reply came: the first report's timer hands over

    // The account's normal reply would end the connection at the first report.
    for (const BadReply& bad : kBadReplies) {
        const bool failed = bad.delayMs > 0 || bad.action == FaultAction::ServerError ||
                            bad.action == FaultAction::Reset || bad.action == FaultAction::HugeBody;
        QTest::newRow(bad.name) << Injected("statuscheck", bad.action, bad.delayMs) << !failed;
    }
}

// Only an exact reply code ends the connection: a failed report and any other reply (an
// empty one included) change nothing, and a failed one is tried again by the same timer.
void TestConnectionBadReplies::heartbeat()
{
    QFETCH(Fault, fault);
    QFETCH(bool, completed);

    test::ConnectionRig rig;
    QVERIFY2(ConnectReported(rig, QStringLiteral("expired"), QStringLiteral("expired123")),
             qPrintable(rig.backend.error()));
    rig.backend.logic().addFault(fault);
    Heartbeat& h = rig.controller->heartbeat();
    const QString status = rig.window->statusLabel->text();

    rig.nowMs = 5500;
    WindowPulse pulse;
    h.firstHeartbeatTick();
    rig.settle();
    pulse.stop();

    QCOMPARE(rig.requests("statuscheck").size(), 1);
    CHECK_PULSE(pulse, kHeartbeatMs);
    QVERIFY(rig.presenter.boxes.isEmpty());
    QVERIFY(rig.state.connection.VpnConnected);
    QVERIFY(rig.state.connection.ConnHandle != 0);
    QCOMPARE(rig.window->statusLabel->text(), status);
    QVERIFY(rig.window->disconnectButton->isEnabled());
    QVERIFY(rig.requests("stopcheck").isEmpty());
    QVERIFY(h.heartbeatTimer()->isActive());
    QCOMPARE(h.firstHeartbeatTimer()->isActive(), !completed);
    QCOMPARE(h.secondHeartbeatTimer()->isActive(), completed);
}

void TestConnectionBadReplies::stopReport_data()
{
    QTest::addColumn<Fault>("fault");
    for (const BadReply& bad : kBadReplies)
        QTest::newRow(bad.name) << Injected("stopcheck", bad.action, bad.delayMs);
}

// The stop report's reply is not read: whatever comes back, or nothing, the disconnect
// runs to its end.
void TestConnectionBadReplies::stopReport()
{
    QFETCH(Fault, fault);

    test::ConnectionRig rig;
    QVERIFY2(ConnectReported(rig, QStringLiteral("demo"), QStringLiteral("demo123")),
             qPrintable(rig.backend.error()));
    rig.backend.logic().addFault(fault);
    Heartbeat& h = rig.controller->heartbeat();

    rig.nowMs = 9500;
    WindowPulse pulse;
    rig.window->disconnectButton->click();
    rig.settle();
    pulse.stop();

    QCOMPARE(rig.requests("stopcheck").size(), 1);
    CHECK_PULSE(pulse, kStopReportMs);
    QVERIFY(rig.presenter.boxes.isEmpty());
    QCOMPARE(rig.window->statusLabel->text(), kDisconnected);
    QVERIFY(!rig.state.connection.VpnConnected);
    QCOMPARE(rig.state.connection.ConnHandle, quintptr(0));
    QCOMPARE(rig.dialer->activeConnection().handle, 0u);
    QVERIFY(rig.window->connectButton->isEnabled());
    QVERIFY(!rig.window->disconnectButton->isEnabled());
    QVERIFY(!h.heartbeatTimer()->isActive());
}

QTEST_MAIN(TestConnectionBadReplies)
#include "test_connectionbadreplies.moc"
