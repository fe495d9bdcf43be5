// Drop detection and redial on the simulated dialer, driven tick by tick with the test's
// clock: 美国东部03 connects after 1.5 s and its link goes 60 s later.
#include "common/language.h"
#include "connectionrig.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace lumvex;

namespace {

const QString kUsaEast = QStringLiteral("美国");
const QString kDroppingLine = QStringLiteral("美国东部03");
// The address expected from a redial; any other would mean that the redial had moved to a
// different line.
const QString kDroppingAddress = QStringLiteral("127.10.5.7");

} // namespace

// No test waits for real timers: it sets rig.nowMs and calls the controller's tick itself. Each
// test and each row builds its own rig, so nothing carries over.
class TestDropRedial : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dropCheck_data();
    void dropCheck();
    void userDisconnectEndsTheCheck();
    void userDialAfterADropIsLeftAlone();
};

// The link comes up at 1500 ms and goes 60 s later, at 61500. A tick at 30000 therefore finds it
// alive and one at 90000 finds it gone.
void TestDropRedial::dropCheck_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<bool>("redial");
    // Absolute times on the rig's clock in milliseconds, not gaps between ticks.
    QTest::addColumn<QList<qint64>>("ticks");
    // The balloons and redials are totals over all ticks of the row, while title and text belong
    // to the last balloon.
    QTest::addColumn<int>("balloons");
    QTest::addColumn<int>("redials");
    // The drop check runs every 20000 ms until a redial happens; only then does the interval typed
    // in the window apply, so the first row expects 20000 although redial is on.
    QTest::addColumn<int>("interval");
    QTest::addColumn<QStringList>("timers");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("balloonTitle");
    QTest::addColumn<QString>("balloonText");

    const int zh = kSimplifiedChinese;
    // The timers expected while a redial is under way. The list is compared as a whole, so an
    // additional timer or another order fails.
    const QStringList dialling{"Timer2", "autodialstatus", "dialupcheck", "dialupstatus", "rast12"};
    QTest::newRow("alive: nothing happens")
        << zh << true << QList<qint64>{30000} << 0 << 0 << 20000
        << QStringList{"autodialstatus", "rast12"} << "连接成功" << QString() << QString();
    QTest::newRow("drop, redial off") << zh << false << QList<qint64>{90000} << 1 << 0 << 20000
                                      << QStringList{"autodialstatus"} << "已断开连接"
                                      << "断开提示"
                                      << "已经断开连接";
    QTest::newRow("drop, redial off (English)")
        << kEnglish << false << QList<qint64>{90000} << 1 << 0 << 20000
        << QStringList{"autodialstatus"} << "Disconnected"
        << "Status Info"
        << "vpn is disconnected";
    QTest::newRow("drop, redial off: every later tick repeats the notice")
        << zh << false << QList<qint64>{90000, 110000, 130000} << 3 << 0 << 20000
        << QStringList{"autodialstatus"} << "已断开连接"
        << "断开提示"
        << "已经断开连接";
    // The redial runs the connect command at once; its texts replace the drop's.
    QTest::newRow("drop, redial on: the same line dialled again, then every 15 s")
        << zh << true << QList<qint64>{90000} << 1 << 1 << 15000 << dialling << "正在建立连接"
        << "断开提示"
        << "已经断开连接";
    // The second tick comes 500 ms after the redial, too early for a dial that needs 1500 ms. It
    // counts as another drop, which gives two balloons and two redials.
    QTest::newRow("a redial still dialling at the next tick is dialled anew")
        << zh << true << QList<qint64>{90000, 90500} << 2 << 2 << 15000 << dialling
        << "正在建立连接"
        << "断开提示"
        << "已经断开连接";
    QTest::newRow("drop, redial on (Traditional)")
        << kTraditionalChinese << true << QList<qint64>{90000} << 1 << 1 << 15000 << dialling
        << ToTraditional(QStringLiteral("正在建立连接"))
        << ToTraditional(QStringLiteral("断开提示"))
        << ToTraditional(QStringLiteral("已经断开连接"));
}

void TestDropRedial::dropCheck()
{
    QFETCH(int, language);
    QFETCH(bool, redial);
    QFETCH(QList<qint64>, ticks);
    QFETCH(int, balloons);
    QFETCH(int, redials);
    QFETCH(int, interval);
    QFETCH(QStringList, timers);
    QFETCH(QString, status);
    QFETCH(QString, balloonTitle);
    QFETCH(QString, balloonText);

    test::ConnectionRig rig;
    QVERIFY2(rig.start(), qPrintable(rig.backend.error()));
    rig.l2tp.setIpsecFlag();
    rig.state.login.LanguageCode = language;
    // Gives the connection a DNS server to put on eth0, so that the drop has something to undo.
    rig.state.options.DnsServers = QStringLiteral("8.8.8.8");
    MainWindow& w = *rig.window;
    // With the lock on, the default routes are removed, and the end of the test can see that a
    // drop leaves them so.
    w.localLockCheck->setChecked(true);
    w.redialCheck->setChecked(redial);
    // The field is in seconds: "15" becomes the 15000 ms expected by the redial rows.
    w.redialIntervalEdit->setText(QStringLiteral("15"));
    rig.connect(kUsaEast, kDroppingLine);
    rig.pollAt(1500);
    rig.nowMs = 2000;
    rig.controller->connectedNoticeTick();
    rig.settle();
    QVERIFY(rig.state.connection.VpnConnected);
    // Confirms the setting before the drop; without this, the later check for empty servers could
    // pass although nothing had ever been set.
    QCOMPARE(rig.dns.adapter(QStringLiteral("eth0")).staticServers, QStringLiteral("8.8.8.8"));
    // Discards whatever connecting has presented, so the counts below belong to the drop ticks
    // alone.
    rig.presenter.clear();

    for (qint64 at : ticks) {
        rig.nowMs = at;
        rig.controller->dropCheckTick();
        rig.settle();
    }

    QCOMPARE(rig.presenter.balloons.size(), balloons);
    // last() must not be called on an empty list, and the row without a drop has no balloon.
    if (balloons > 0) {
        QCOMPARE(rig.presenter.balloons.last().title, balloonTitle);
        QCOMPARE(rig.presenter.balloons.last().text, balloonText);
    }
    QCOMPARE(w.statusLabel->text(), status);
    QCOMPARE(rig.controller->redialCount(), redials);
    QCOMPARE(rig.controller->dropCheckTimer()->interval(), interval);
    QCOMPARE(rig.runningTimers(), timers);
    QVERIFY(rig.presenter.boxes.isEmpty());
    // The remaining checks describe a dropped connection and do not hold for the row whose link is
    // alive.
    if (balloons == 0)
        return;

    // Holds with redial on as well, because the new dial has not connected yet.
    QVERIFY(!rig.state.connection.VpnConnected);
    // No stop report for a dropped connection; DNS is back, the lock stays in force.
    QVERIFY(rig.requests("stopcheck").isEmpty());
    QCOMPARE(rig.dns.adapter(QStringLiteral("eth0")).staticServers, QString());
    QVERIFY(rig.state.network.DefaultRoutesRemoved);
    if (redials > 0) {
        // The line selected in the window, not the next one.
        QCOMPARE(rig.dialled().serverAddress, kDroppingAddress);
        // The state must hold the handle of the new dial, not the dropped one; the cast is needed
        // because the dialer's handles are 32 bits wide.
        QCOMPARE(rig.dialer->activeConnection().handle, quint32(rig.state.connection.ConnHandle));
        QVERIFY(!w.connectButton->isEnabled());
    } else {
        // Without a redial, both the state and the dialer have let go of the connection, and the
        // user can connect again.
        QCOMPARE(rig.state.connection.ConnHandle, quintptr(0));
        QCOMPARE(rig.dialer->activeConnection().handle, 0u);
        QVERIFY(w.connectButton->isEnabled());
    }
}

// The user's disconnect ends the drop check; a failed redial does not.
void TestDropRedial::userDisconnectEndsTheCheck()
{
    test::ConnectionRig rig;
    QVERIFY2(rig.start(), qPrintable(rig.backend.error()));
    rig.l2tp.setIpsecFlag();
    rig.window->redialCheck->setChecked(true);
    rig.window->redialIntervalEdit->setText(QStringLiteral("15"));
    rig.connect(kUsaEast, kDroppingLine);
    rig.pollAt(1500);
    rig.nowMs = 90000;
    rig.controller->dropCheckTick();
    rig.settle();
    // The redial runs out of time.
    rig.nowMs = 91000;
    // At 91000 the redial is 1000 ms old and needs 1500 to connect, so the deadline ends it as a
    // failure.
    rig.controller->dialDeadlineTick();
    rig.settle();
    // The check outlives the failed attempt, so a later tick can dial again.
    QVERIFY(rig.controller->dropCheckTimer()->isActive());

    // The failed attempt gave the controls back; the tray menu's disconnect still runs.
    rig.window->trayDisconnectAction->trigger();
    QVERIFY(!rig.controller->dropCheckTimer()->isActive());
}

// With redial off, a tick that comes while the user dials again after a drop neither hangs
// that dial up nor undoes its lock, and tells no drop: only a connection that was up drops.
void TestDropRedial::userDialAfterADropIsLeftAlone()
{
    test::ConnectionRig rig;
    QVERIFY2(rig.start(), qPrintable(rig.backend.error()));
    rig.l2tp.setIpsecFlag();
    rig.window->localLockCheck->setChecked(true);
    rig.connect(kUsaEast, kDroppingLine);
    rig.pollAt(1500);
    rig.nowMs = 90000;
    rig.controller->dropCheckTick();
    rig.settle();
    // The real drop is told once; this count is the baseline for the tick during the user's dial.
    QCOMPARE(rig.presenter.balloons.size(), 1);

    // The last argument is the time at which the dial starts, so it would connect at 101500.
    rig.connect(kUsaEast, kDroppingLine, 100000);
    // Kept for comparison after the tick: a changed handle would mean the user's dial had been
    // replaced.
    const quintptr dial = rig.state.connection.ConnHandle;
    QVERIFY(dial != 0);
    QVERIFY(rig.state.network.ServerRouteApplied);
    // 500 ms into the dial: a handle exists but the connection is not up, the state the drop check
    // must not take for a drop.
    rig.nowMs = 100500;
    rig.controller->dropCheckTick();
    rig.settle();
    QCOMPARE(rig.state.connection.ConnHandle, dial);
    QCOMPARE(rig.dialer->activeConnection().handle, quint32(dial));
    QVERIFY(rig.state.network.ServerRouteApplied);
    QCOMPARE(rig.presenter.balloons.size(), 1);
    QCOMPARE(rig.window->statusLabel->text(), QStringLiteral("正在建立连接"));

    // 1500 ms after the dial began it connects normally, which shows that the tick did not disturb
    // it.
    rig.pollAt(101500);
    QVERIFY(rig.state.connection.VpnConnected);
}

// The rig works with a real window and its widgets, so this test needs the full GUI application
// object.
QTEST_MAIN(TestDropRedial)
#include "test_dropredial.moc"
