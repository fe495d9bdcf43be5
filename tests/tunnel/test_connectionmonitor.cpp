// The connection monitor on the simulated dialer, driven tick by tick with the test's
// clock: the state table (each event in each state, the timers that run afterwards, the
// texts shown), the move to the next line, the connected notice, the traffic line and the
// network changes of a connection.
#include "common/language.h"
#include "connectionrig.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace lumvex;

namespace {

// The later tests dial under this area directly, and AreaOf falls back to it for a line that
// starts with none of its area names.
const QString kHongKong = QStringLiteral("香港");

// Areas of the demo lines used here.
QString AreaOf(const QString& line)
{
    // A line's name starts with its area, so 韩国06 gives 韩国. The names are UTF-8 char literals;
    // read as Latin-1, each byte would become a character of its own and no line would match.
    for (const char* area : {"香港", "台湾", "日本", "韩国", "美国"}) {
        if (line.startsWith(QString::fromUtf8(area)))
            return QString::fromUtf8(area);
    }
    return kHongKong;
}

// Runs "event@ms" steps: poll, deadline, notice, traffic, disconnect.
void Run(test::ConnectionRig& rig, const QStringList& steps)
{
    for (const QString& step : steps) {
        const QStringList parts = step.split(QLatin1Char('@'));
        rig.nowMs = parts.value(1).toLongLong();
        const QString event = parts.value(0);
        ConnectionController& c = *rig.controller;
        if (event == QLatin1String("poll"))
            c.dialPollTick();
        else if (event == QLatin1String("deadline"))
            c.dialDeadlineTick();
        else if (event == QLatin1String("notice"))
            c.connectedNoticeTick();
        else if (event == QLatin1String("traffic"))
            c.traffic().trafficTick();
        else if (event == QLatin1String("disconnect"))
            rig.window->disconnectButton->click();
        else
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        rig.settle();
    }
}

QString PhaseName(ConnectionPhase phase)
{
    switch (phase) {
    case ConnectionPhase::Idle:
        return QStringLiteral("Idle");
    case ConnectionPhase::Preparing:
        return QStringLiteral("Preparing");
    case ConnectionPhase::Authorising:
        return QStringLiteral("Authorising");
    case ConnectionPhase::Dialling:
        return QStringLiteral("Dialling");
    case ConnectionPhase::Connected:
        return QStringLiteral("Connected");
    case ConnectionPhase::Disconnecting:
        return QStringLiteral("Disconnecting");
    }
    return QString();
}

} // namespace

class TestConnectionMonitor : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void stateTable_data();
    void stateTable();
    void failedAttemptMovesToNextLine_data();
    void failedAttemptMovesToNextLine();
    void disconnectAndAutomaticChange_data();
    void disconnectAndAutomaticChange();
    void connectedNoticeOncePerSuccess();
    void trafficWhileDiallingAndConnected();
    void networkChangesOfAConnection();
    void phasesOfAConnection_data();
    void phasesOfAConnection();
};

void TestConnectionMonitor::stateTable_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("timers");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("panel");

    const QStringList dialling{"Timer2", "dialupcheck", "dialupstatus", "rast12"};
    const QStringList connected{"Timer2", "autodialstatus", "rast12"};
    const QStringList afterFailure{"Timer2"};
    const QString connecting = QStringLiteral("正在建立连接");
    const int zh = kSimplifiedChinese;

    // 香港01 connects after 1.5 s; 香港07 is refused with 691 after 2 s; 韩国06 fails with
    // 633 after 1 s; 台湾06 never answers.
    QTest::newRow("dialling, poll: in progress")
        << zh << "香港01" << QStringList{"poll@500"} << "Dialling" << dialling << connecting
        << connecting;
    QTest::newRow("dialling, poll: connected")
        << zh << "香港01" << QStringList{"poll@1500"} << "Connected" << connected << "连接成功"
        << "服务器连接成功";
    QTest::newRow("dialling, poll: connected (English)")
        << kEnglish << "香港01" << QStringList{"poll@1600"} << "Connected" << connected
        << "Connected"
        << "Connected";
    QTest::newRow("dialling, poll: dial error")
        << zh << "香港07" << QStringList{"poll@1000", "poll@2000"} << "Idle" << afterFailure
        << "错误：691 用户名和密码无法验证" << connecting;
    QTest::newRow("dialling, poll: dial error (English)")
        << kEnglish << "韩国06" << QStringList{"poll@1000"} << "Idle" << afterFailure
        << "Error:633 System fault, please open the client or restart the computer"
        << "Connecting....";
    QTest::newRow("dialling, deadline: connected")
        << zh << "香港01" << QStringList{"deadline@14000"} << "Connected" << connected << "连接成功"
        << "服务器连接成功";
    QTest::newRow("dialling, deadline: timed out")
        << zh << "台湾06" << QStringList{"poll@13000", "deadline@14000"} << "Idle" << afterFailure
        << "不能连接，请更换其它线路再试" << connecting;
    QTest::newRow("dialling, deadline: timed out (Traditional)")
        << kTraditionalChinese << "台湾06" << QStringList{"deadline@14000"} << "Idle"
        << afterFailure << ToTraditional(QStringLiteral("不能连接，请更换其它线路再试"))
        << ToTraditional(connecting);
    // The disconnect ends the dialling phase, and the dial's poll with it; the connected
    // notice waits for the next connection.
    QTest::newRow("dialling, disconnect")
        << zh << "香港01" << QStringList{"poll@500", "disconnect@700"} << "Idle"
        << QStringList{"Timer2"} << "连接已经断开"
        << "连接已断开";
    QTest::newRow("dialling, disconnect, then the poll")
        << zh << "香港01" << QStringList{"disconnect@700", "poll@1000"} << "Idle" << afterFailure
        << "连接已经断开"
        << "连接已断开";
    QTest::newRow("connected, notice")
        << zh << "香港01" << QStringList{"poll@1500", "notice@2000"} << "Connected"
        << QStringList{"autodialstatus", "rast12"} << "连接成功"
        << "服务器连接成功";
    QTest::newRow("connected, disconnect")
        << zh << "香港01" << QStringList{"poll@1500", "notice@2000", "disconnect@9000"} << "Idle"
        << QStringList{} << "连接已经断开"
        << "连接已断开";
    QTest::newRow("connected, disconnect (English)")
        << kEnglish << "香港01" << QStringList{"poll@1500", "notice@2000", "disconnect@9000"}
        << "Idle" << QStringList{} << "Disconected"
        << "Disconnected";
}

void TestConnectionMonitor::stateTable()
{
    QFETCH(int, language);
    QFETCH(QString, line);
    QFETCH(QStringList, steps);
    QFETCH(QString, state);
    QFETCH(QStringList, timers);
    QFETCH(QString, status);
    QFETCH(QString, panel);

    test::ConnectionRig rig;
    QVERIFY2(rig.start(), qPrintable(rig.backend.error()));
    rig.l2tp.setIpsecFlag();
    rig.state.login.LanguageCode = language;
    rig.connect(AreaOf(line), line);
    QVERIFY(rig.state.connection.ConnHandle != 0);
    Run(rig, steps);

    MainWindow& w = *rig.window;
    QCOMPARE(rig.runningTimers(), timers);
    QCOMPARE(w.statusLabel->text(), status);
    QCOMPARE(w.offscreenStatusPanels[0]->text(), panel);
    QCOMPARE(rig.state.connection.VpnConnected, state == QLatin1String("Connected"));
    QCOMPARE(PhaseName(rig.controller->phase()), state);
    QCOMPARE(w.connectButton->isEnabled(), state == QLatin1String("Idle"));
    QCOMPARE(w.disconnectButton->isEnabled(), state != QLatin1String("Idle"));
    QCOMPARE(w.lineTree->isEnabled(), state == QLatin1String("Idle"));
    if (state == QLatin1String("Idle")) {
        QCOMPARE(rig.state.connection.ConnHandle, quintptr(0));
        QCOMPARE(rig.dialer->activeConnection().handle, 0u);
        QVERIFY(!rig.dialer->entryExists(rig.state.connection.EntryName));
    }
    // The monitor shows no boxes.
    QVERIFY(rig.presenter.boxes.isEmpty());
}

// The moves column is the number of autoChangeDue signals one step must cause: 1 for a failure
// with the automatic change on, 0 for a success or with the change off.
void TestConnectionMonitor::failedAttemptMovesToNextLine_data()
{
    QTest::addColumn<bool>("autoChange");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("moves");

    QTest::newRow("dial error, automatic change on") << true << "香港07"
                                                     << "poll@2000" << 1;
    QTest::newRow("deadline, automatic change on") << true << "台湾06"
                                                   << "deadline@14000" << 1;
    QTest::newRow("deadline finds it connected") << true << "香港01"
                                                 << "deadline@14000" << 0;
    QTest::newRow("dial error, automatic change off") << false << "香港07"
                                                      << "poll@2000" << 0;
}

void TestConnectionMonitor::failedAttemptMovesToNextLine()
{
    QFETCH(bool, autoChange);
    QFETCH(QString, line);
    QFETCH(QString, step);
    QFETCH(int, moves);

    test::ConnectionRig rig;
    rig.timings.nextLinePauseMs = 20;
    QVERIFY2(rig.start(), qPrintable(rig.backend.error()));
    rig.l2tp.setIpsecFlag();
    rig.window->autoChangeCheck->setChecked(autoChange);
    rig.window->autoChangeIntervalEdit->setText(QStringLiteral("30"));
    // The spy is attached before the dial, so a signal sent during the connect would be counted
    // too.
    QSignalSpy due(rig.controller.get(), &ConnectionController::autoChangeDue);
    rig.connect(AreaOf(line), line);
    // The timer starts with the dial, not with its success, and the check after the step shows
    // that a failure does not stop it either.
    QCOMPARE(rig.controller->autoChangeTimer()->isActive(), autoChange);
    Run(rig, {step});

    // Nothing waits between the step and this count, so the signal must have been sent by the time
    // the tick returns.
    QCOMPARE(due.size(), moves);
    QCOMPARE(rig.controller->autoChangeTimer()->isActive(), autoChange);
    // The interval is the entered number of seconds plus 10: 30 gives 40000 ms here, and 45 gives
    // 55000 ms in disconnectAndAutomaticChange.
    if (autoChange)
        QCOMPARE(rig.controller->autoChangeTimer()->interval(), 40000);
}

void TestConnectionMonitor::disconnectAndAutomaticChange_data()
{
    QTest::addColumn<bool>("forIpChange");
    QTest::addColumn<bool>("changeGoesOn");

    QTest::newRow("the user's disconnect ends it") << false << false;
    QTest::newRow("the IP change's disconnect keeps it") << true << true;
}

void TestConnectionMonitor::disconnectAndAutomaticChange()
{
    QFETCH(bool, forIpChange);
    QFETCH(bool, changeGoesOn);

    test::ConnectionRig rig;
    QVERIFY2(rig.start(), qPrintable(rig.backend.error()));
    rig.l2tp.setIpsecFlag();
    rig.window->autoChangeCheck->setChecked(true);
    rig.window->autoChangeIntervalEdit->setText(QStringLiteral("45"));
    rig.connect(kHongKong, QStringLiteral("香港01"));
    QCOMPARE(rig.controller->autoChangeTimer()->interval(), 55000);
    rig.pollAt(1500);
    if (forIpChange)
        rig.controller->disconnectForIpChange();
    else
        rig.controller->disconnectClicked();
    rig.settle();
    QCOMPARE(rig.controller->autoChangeTimer()->isActive(), changeGoesOn);
    QCOMPARE(rig.window->statusLabel->text(), QStringLiteral("连接已经断开"));
}

// A failed attempt leaves the notice waiting; the next attempt that connects gives it, once.
void TestConnectionMonitor::connectedNoticeOncePerSuccess()
{
    test::ConnectionRig rig;
    QVERIFY2(rig.start(), qPrintable(rig.backend.error()));
    rig.l2tp.setIpsecFlag();
    rig.state.options.MinimizeOnConnectMode = QStringLiteral("2");
    rig.state.connection.SpeedTestRunning = true;
    QSignalSpy batchEnd(rig.controller.get(), &ConnectionController::batchTestEndRequested);
    rig.window->show();

    rig.connect(kHongKong, QStringLiteral("香港07"));
    Run(rig, {"poll@2000", "notice@2500"});
    QVERIFY(rig.controller->connectedNoticeTimer()->isActive());
    QVERIFY(rig.presenter.balloons.isEmpty());

    rig.connect(kHongKong, QStringLiteral("香港01"), 10000);
    Run(rig, {"notice@10500", "poll@11500", "notice@12000"});
    QVERIFY(!rig.controller->connectedNoticeTimer()->isActive());
    QCOMPARE(rig.presenter.balloons.size(), 1);
    QCOMPARE(rig.presenter.balloons[0].title, QStringLiteral("Lumvex v8.1"));
    QCOMPARE(rig.presenter.balloons[0].text, QStringLiteral("用户名:demo\n到期时间：2027-12-31\n连接线路：香港01"));
    // The caption, and while connected the line.
    QCOMPARE(rig.window->trayIcon->toolTip(), QStringLiteral("Lumvex v8.1\n连接线路：香港01"));
    QVERIFY(rig.window->isMinimized()); // no tray here: minimised instead
    QVERIFY(!rig.state.connection.SpeedTestRunning);
    QCOMPARE(batchEnd.size(), 1);
}

void TestConnectionMonitor::trafficWhileDiallingAndConnected()
{
    test::ConnectionRig rig;
    QVERIFY2(rig.start(), qPrintable(rig.backend.error()));
    rig.l2tp.setIpsecFlag();
    MainWindow& w = *rig.window;
    // A leftover text makes the clearing visible; on an empty label the next check would pass
    // without it.
    w.trafficLabel->setText(QStringLiteral("from before"));
    rig.connect(kHongKong, QStringLiteral("香港01"));
    QCOMPARE(w.trafficLabel->text(), QString()); // cleared by the connect

    Run(rig, {"traffic@1000"});
    QCOMPARE(w.trafficLabel->text(), QString());
    // Connected at 1.5 s; 4 s later the tunnel carried 4 s of 3 KiB/s and 24 KiB/s.
    Run(rig, {"poll@1500", "traffic@5500"});
    // 4 s of 3 KiB/s are 12288 bytes, shown as 12KB, and 4 s of 24 KiB/s are 98304 bytes, shown as
    // 98KB, since a KB here is 1000 bytes. Counted from the poll at 1500 ms the time would be 4 s;
    // the 5 s shown include the dialling.
    const QString text = QStringLiteral("已加速:12KB/98KB  在线时间:00:00:05");
    QCOMPARE(w.trafficLabel->text(), text);
    QCOMPARE(w.offscreenStatusPanels[1]->text(), text);
    QCOMPARE(w.trafficLabel->palette().color(QPalette::WindowText), QColor(Qt::red));
    QCOMPARE(w.currentLineLabel->palette().color(QPalette::WindowText), QColor(Qt::red));

    Run(rig, {"disconnect@6000"});
    QCOMPARE(w.trafficLabel->text(), text); // kept, in the window's text colour again
    QVERIFY(w.trafficLabel->palette().color(QPalette::WindowText) != QColor(Qt::red));
    QVERIFY(!rig.controller->traffic().trafficTimer()->isActive());
}

// With the lock on and DNS servers chosen: the connect locks and routes the server, the
// tunnel brings the DNS servers, the disconnect takes the server route and DNS back and
// leaves the lock.
void TestConnectionMonitor::networkChangesOfAConnection()
{
    test::ConnectionRig rig;
    QVERIFY2(rig.start(), qPrintable(rig.backend.error()));
    rig.l2tp.setIpsecFlag();
    rig.state.options.DnsServers = QStringLiteral("8.8.8.8,8.8.4.4");
    rig.window->localLockCheck->setChecked(true);
    const auto hasRouteTo = [&rig](const char* destination) {
        const QString prefix = QLatin1String(destination) + QLatin1Char('/');
        for (const QString& row : rig.routes()) {
            if (row.startsWith(prefix))
                return true;
        }
        return false;
    };
    QVERIFY(hasRouteTo("0.0.0.0"));

    rig.connect(kHongKong, QStringLiteral("香港01"));
    QVERIFY(hasRouteTo("127.10.1.1"));
    QVERIFY(!hasRouteTo("0.0.0.0"));
    QVERIFY(rig.state.network.BypassRouteApplied);

    rig.pollAt(1500);
    QCOMPARE(rig.dns.adapter(QStringLiteral("eth0")).staticServers,
             QStringLiteral("8.8.8.8,8.8.4.4"));
    QCOMPARE(rig.state.network.DnsMode, QStringLiteral("2"));

    rig.window->disconnectButton->click();
    rig.settle();
    QVERIFY(!hasRouteTo("127.10.1.1"));
    QVERIFY(!hasRouteTo("0.0.0.0")); // the lock stays while disconnected
    QCOMPARE(rig.dns.adapter(QStringLiteral("eth0")).staticServers, QString());
    QCOMPARE(rig.state.network.DnsMode, QStringLiteral("1"));
    QVERIFY(!rig.state.network.ServerRouteApplied);
    QVERIFY(rig.state.network.DefaultRoutesRemoved);
}

void TestConnectionMonitor::phasesOfAConnection_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("phases"); // each change, in order

    // 香港05 dials with line credentials from the back end: the connection is reported, and
    // its disconnect waits for the stop report's reply.
    QTest::newRow("reported: up, then the disconnect")
        << "香港05" << QStringList{"poll@1500", "disconnect@3000"}
        << QStringList{"Preparing", "Authorising",   "Dialling",
                       "Connected", "Disconnecting", "Idle"};
    QTest::newRow("the disconnect while dialling")
        << "香港05" << QStringList{"poll@500", "disconnect@700"}
        << QStringList{"Preparing", "Authorising", "Dialling", "Idle"};
    // 香港07 and 台湾06 dial with the account's own credentials: nothing to authorise.
    QTest::newRow("refused by the server")
        << "香港07" << QStringList{"poll@2100"} << QStringList{"Preparing", "Dialling", "Idle"};
    QTest::newRow("no answer within the deadline") << "台湾06" << QStringList{"deadline@14000"}
                                                   << QStringList{"Preparing", "Dialling", "Idle"};
}

// Each change of the phase is told once, in the order the connection goes through them.
void TestConnectionMonitor::phasesOfAConnection()
{
    QFETCH(QString, line);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, phases);

    test::ConnectionRig rig;
    QVERIFY2(rig.start(), qPrintable(rig.backend.error()));
    rig.l2tp.setIpsecFlag();
    QStringList seen;
    QObject::connect(rig.controller.get(), &ConnectionController::phaseChanged,
                     [&seen](ConnectionPhase phase) { seen.append(PhaseName(phase)); });
    rig.connect(AreaOf(line), line);
    Run(rig, steps);

    QCOMPARE(seen.join(u' '), phases.join(u' '));
    QCOMPARE(PhaseName(rig.controller->phase()), phases.last());
}

// The rig shows real widgets, which need a QApplication, so the guiless main would not do. The moc
// include follows because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestConnectionMonitor)
#include "test_connectionmonitor.moc"
