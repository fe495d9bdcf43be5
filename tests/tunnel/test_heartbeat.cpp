// The reports of a connection against the reference back end: the heartbeat's three
// timers and fields, the stop report, when neither is sent, the account endings and a
// back end that does not answer.
#include "common/language.h"
#include "connectionrig.h"
#include "tunnel/heartbeat.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace lumvex;
using refserver::ListenerRole;

namespace {

const QString kHongKong = QStringLiteral("香港");

QStringList Fields(const refserver::RecordedRequest& r)
{
    QStringList fields;
    for (const QByteArray& pair : r.body.split('&'))
        fields.append(QString::fromUtf8(pair));
    return fields;
}

// Connected on 香港05, whose dial credentials come from the back end: reports are on.
bool ConnectReported(test::ConnectionRig& rig, const QString& user, const QString& password)
{
    if (!rig.start(user, password))
        return false;
    rig.l2tp.setIpsecFlag();
    rig.connect(kHongKong, QStringLiteral("香港05"));
    rig.pollAt(1500);
    return rig.state.connection.VpnConnected;
}

} // namespace

class TestHeartbeat : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void reportsAndTheirFields();
    void noReports_data();
    void noReports();
    void accountEndings_data();
    void accountEndings();
    void timersEndWithTheConnection();
    void backEndDown();
};

void TestHeartbeat::reportsAndTheirFields()
{
    test::ConnectionRig rig;
    QVERIFY2(ConnectReported(rig, QStringLiteral("demo"), QStringLiteral("demo123")),
             qPrintable(rig.backend.error()));
    Heartbeat& h = rig.controller->heartbeat();
    QVERIFY(h.firstHeartbeatTimer()->isActive());
    QVERIFY(h.heartbeatTimer()->isActive());
    QCOMPARE(h.heartbeatTimer()->interval(), 60000); // the discovery reply's
    const ConnectionState& c = rig.state.connection;
    const QString tunnel = rig.dialer->tunnel(quint32(c.ConnHandle)).clientAddress;
    QVERIFY(!tunnel.isEmpty());

    // 4 s after connecting at 1.5 s: 4 s of 3 KiB/s sent and 24 KiB/s received.
    rig.nowMs = 5500;
    h.firstHeartbeatTick();
    rig.settle();
    auto reports = rig.requests("statuscheck");
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports[0].listener, QStringLiteral("service"));
    QCOMPARE(Fields(reports[0]),
             (QStringList{"serverip=127.10.1.5", "userpeerip=" + rig.state.login.LocalAddress,
                          "clientip=" + tunnel, "uniqueid=" + c.ConnectionId, "username=demo",
                          "xmitdata=12288", "recvdata=98304", "onlinetime=5500"}));
    QVERIFY(!h.firstHeartbeatTimer()->isActive());
    QVERIFY(h.secondHeartbeatTimer()->isActive());
    rig.nowMs = 21500;
    h.secondHeartbeatTick();
    rig.settle();
    QCOMPARE(rig.requests("statuscheck").size(), 2);
    QVERIFY(!h.secondHeartbeatTimer()->isActive());
    QVERIFY(h.heartbeatTimer()->isActive());

    rig.nowMs = 31500;
    rig.window->disconnectButton->click();
    rig.settle();
    const auto stops = rig.requests("stopcheck");
    QCOMPARE(stops.size(), 1);
    QCOMPARE(Fields(stops[0]),
             (QStringList{"serverip=127.10.1.5", "clientip=" + rig.state.login.LocalAddress,
                          "uniqueid=" + c.ConnectionId, "username=demo", "xmitdata=92160",
                          "recvdata=737280", "onlinetime=31500"}));
    QVERIFY(!h.heartbeatTimer()->isActive());
}

void TestHeartbeat::noReports_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("steps");

    QTest::newRow("the account's own credentials") << "香港01" << QStringList{"poll@1500"};
    QTest::newRow("check token: the account's credentials") << "香港04" << QStringList{"poll@1500"};
    QTest::newRow("line credentials, but not connected yet") << "香港05" << QStringList{};
}

// Dials with the account's own password are not reported, and a tunnel that is not up when
// the disconnect starts gets no stop report; everything else of the disconnect runs.
void TestHeartbeat::noReports()
{
    QFETCH(QString, line);
    QFETCH(QStringList, steps);

    test::ConnectionRig rig;
    QVERIFY2(rig.start(), qPrintable(rig.backend.error()));
    rig.l2tp.setIpsecFlag();
    rig.connect(kHongKong, line);
    if (!steps.isEmpty())
        rig.pollAt(1500);
    Heartbeat& h = rig.controller->heartbeat();
    QVERIFY(!h.firstHeartbeatTimer()->isActive());
    QVERIFY(!h.heartbeatTimer()->isActive());
    rig.window->disconnectButton->click();
    rig.settle();
    QCOMPARE(rig.window->statusLabel->text(), QStringLiteral("连接已经断开"));
    QVERIFY(rig.requests("statuscheck").isEmpty());
    QVERIFY(rig.requests("stopcheck").isEmpty());
}

void TestHeartbeat::accountEndings_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("reports"); // the report that ends the connection
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("message");
    // The account line afterwards ("before" is what the login left there).
    QTest::addColumn<QString>("account");

    QTest::newRow("over limit at the second report")
        << "limited"
        << "limited123" << kSimplifiedChinese << 2 << "已经断开"
        << "您的帐户已经超出在线电脑连接数，请检查以前的连接是否断开"
        << "before";
    QTest::newRow("used up at the third (English)")
        << "quota"
        << "quota123" << kEnglish << 3 << "Disconnected"
        << "This account use time have used, please recharge in time to use"
        << "UserName：quota  Time used up";
    QTest::newRow("used up at the third") << "quota"
                                          << "quota123" << kSimplifiedChinese << 3 << "已经断开"
                                          << "您的帐户使用时间已用过，请充值后再试"
                                          << "用户名：quota  使用时间已用完";
    QTest::newRow("used up at the third (Traditional)")
        << "quota"
        << "quota123" << kTraditionalChinese << 3 << ToTraditional(QStringLiteral("已经断开"))
        << ToTraditional(QStringLiteral("您的帐户使用时间已用完，请充值后再试"))
        << ToTraditional(QStringLiteral("用户名：")) + QStringLiteral("quota  ") +
               ToTraditional(QStringLiteral("使用时间已用完"));
    QTest::newRow("expired at the first (Traditional)")
        << "expired"
        << "expired123" << kTraditionalChinese << 1 << ToTraditional(QStringLiteral("已经断开"))
        << ToTraditional(QStringLiteral("您的帐户已过期，请充值后再试")) << "before";
}

void TestHeartbeat::accountEndings()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, language);
    QFETCH(int, reports);
    QFETCH(QString, status);
    QFETCH(QString, message);
    QFETCH(QString, account);

    test::ConnectionRig rig;
    QVERIFY2(ConnectReported(rig, user, password), qPrintable(rig.backend.error()));
    rig.state.login.LanguageCode = language;
    rig.window->accountLabel->setText(QStringLiteral("before"));
    Heartbeat& h = rig.controller->heartbeat();
    // The first report, the second, then the regular ones.
    for (int report = 1; report <= reports; ++report) {
        rig.nowMs = 1500 + report * 4000;
        if (report == 1)
            h.firstHeartbeatTick();
        else if (report == 2)
            h.secondHeartbeatTick();
        else
            h.heartbeatTick();
        rig.settle();
        QCOMPARE(rig.state.connection.VpnConnected, report < reports);
    }

    QCOMPARE(rig.requests("statuscheck").size(), reports);
    QCOMPARE(rig.requests("stopcheck").size(), 1); // the disconnect reported the end
    QCOMPARE(rig.window->statusLabel->text(), status);
    QCOMPARE(rig.presenter.boxes.size(), 1);
    QCOMPARE(rig.presenter.boxes[0].text, message);
    QCOMPARE(rig.presenter.boxes[0].caption, ApplicationTitle(language));
    QCOMPARE(rig.presenter.boxes[0].icon, MessagePresenter::Icon::None);
    // What the account had left is gone once its time is used up.
    QCOMPARE(rig.window->accountLabel->text(), account);
    QVERIFY(rig.window->connectButton->isEnabled());
    QVERIFY(!h.heartbeatTimer()->isActive());
    QCOMPARE(rig.state.connection.ConnHandle, quintptr(0));
    // An ending at the first report leaves no second report behind.
    QVERIFY(!h.firstHeartbeatTimer()->isActive());
    QVERIFY(!h.secondHeartbeatTimer()->isActive());
}

// A disconnect between the first and the second report stops the second too: the next
// connection, whose dial is not reported, sends no statuscheck.
void TestHeartbeat::timersEndWithTheConnection()
{
    test::ConnectionRig rig;
    QVERIFY2(ConnectReported(rig, QStringLiteral("demo"), QStringLiteral("demo123")),
             qPrintable(rig.backend.error()));
    Heartbeat& h = rig.controller->heartbeat();
    for (const QTimer* timer :
         {h.firstHeartbeatTimer(), h.secondHeartbeatTimer(), h.heartbeatTimer()})
        QCOMPARE(timer->timerType(), Qt::PreciseTimer); // the back end sees the intervals
    rig.nowMs = 5500;
    h.firstHeartbeatTick();
    rig.settle();
    QVERIFY(h.secondHeartbeatTimer()->isActive());
    rig.window->disconnectButton->click();
    rig.settle();

    rig.connect(kHongKong, QStringLiteral("香港01"), 8000);
    rig.pollAt(9500);
    QVERIFY(rig.state.connection.VpnConnected);
    for (const QTimer* timer :
         {h.firstHeartbeatTimer(), h.secondHeartbeatTimer(), h.heartbeatTimer()})
        QVERIFY2(!timer->isActive(), qPrintable(timer->objectName()));
    QCOMPARE(rig.requests("statuscheck").size(), 1);
}

// A back end that does not answer: no message, no disconnect, no other host; the first
// report's timer keeps trying until a report gets through.
void TestHeartbeat::backEndDown()
{
    test::ConnectionRig rig;
    QVERIFY2(ConnectReported(rig, QStringLiteral("demo"), QStringLiteral("demo123")),
             qPrintable(rig.backend.error()));
    Heartbeat& h = rig.controller->heartbeat();
    rig.backend.server().stopListener(ListenerRole::Service);
    rig.nowMs = 5500;
    h.firstHeartbeatTick();
    rig.settle();
    QVERIFY(h.firstHeartbeatTimer()->isActive());
    QVERIFY(!h.secondHeartbeatTimer()->isActive());
    QVERIFY(rig.state.connection.VpnConnected);
    QVERIFY(rig.presenter.boxes.isEmpty());
    QVERIFY(rig.requests("statuscheck").isEmpty()); // not on the fallback host either

    QString error;
    QVERIFY2(rig.backend.server().restartListener(ListenerRole::Service, &error),
             qPrintable(error));
    rig.nowMs = 9500;
    h.firstHeartbeatTick();
    rig.settle();
    QCOMPARE(rig.requests("statuscheck").size(), 1);
    QVERIFY(!h.firstHeartbeatTimer()->isActive());
    QVERIFY(h.secondHeartbeatTimer()->isActive());
}

QTEST_MAIN(TestHeartbeat)
#include "test_heartbeat.moc"
