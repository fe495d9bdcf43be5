// The main window's tray and status area as the connection goes, on the connection rig of
// the tunnel tests (simulated dialer and network, reference back end): the state icon for
// each state, the tooltip, the busy bar of a connect under way, the lock's notice in the
// three languages, the tray menu's connection items and the exit's question.
//
// With LUMVEX_SCREENSHOT_DIR set, `screenshots` also saves the four icons and the status
// area (locked, connecting) as PNG files into that folder.
#include "app/shutdowncontroller.h"
#include "app/trayicons.h"
#include "backend/webpane.h"
#include "common/language.h"
#include "connectionrig.h"
#include "tunnel/connectiontexts.h"
#include "tunnel/ipchange.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>

using namespace lumvex;

Q_DECLARE_METATYPE(lumvex::TrayState)

namespace {

const QString kQuestion = QStringLiteral("VPN正在连接,关闭将断开VPN连接,您确定要关闭吗");

// The connection rig with the IP change and the close as the program wires them.
struct TrayRig
{
    bool start()
    {
        if (!rig.start())
            return false;
        rig.l2tp.setIpsecFlag();
        change = std::make_unique<IpChangeController>(IpChangeController::Dependencies{
            .view = rig.window->connectionView(),
            .state = rig.state,
            .messages = rig.messages,
            .connection = *rig.controller,
            .browserTraces = &rig.traces,
            .timings = {.lockoutMs = 15000, .lockoutTailMs = 10, .nextLinePauseMs = 10},
        });
        ConnectIpChange(*rig.window, *change);
        shutdown = std::make_unique<ShutdownController>(ShutdownController::Dependencies{
            .main = *rig.window,
            .state = rig.state,
            .messages = rig.messages,
            .options = *rig.optionBox,
            .hotkey = *rig.hotkey,
            .network = &rig.network,
            .connection = rig.controller.get(),
            .exit = [this](int code) { exitCodes.append(code); },
        });
        return true;
    }

    void setLanguage(int language)
    {
        rig.state.login.LanguageCode = language;
        rig.window->relabel(language);
    }

    // Runs steps: "connect:<area>:<line>", "poll:<ms>", "deadline:<ms>", "drop:<ms>",
    // "disconnect", "untick" (the lock's option).
    void run(const QStringList& steps)
    {
        for (const QString& step : steps) {
            const QStringList part = step.split(u':');
            if (part[0] == u"connect") {
                rig.connect(part[1], part[2], rig.nowMs);
            } else if (part[0] == u"poll") {
                rig.pollAt(part[1].toLongLong());
            } else if (part[0] == u"deadline") {
                rig.nowMs = part[1].toLongLong();
                rig.controller->dialDeadlineTick();
            } else if (part[0] == u"drop") {
                rig.nowMs = part[1].toLongLong();
                rig.controller->dropCheckTick();
            } else if (part[0] == u"disconnect") {
                rig.window->disconnectButton->click();
            } else if (part[0] == u"untick") {
                rig.window->localLockCheck->setChecked(false);
            }
        }
    }

    QImage shownIcon() const { return rig.window->trayIcon->icon().pixmap(32, 32).toImage(); }

    test::ConnectionRig rig;
    std::unique_ptr<IpChangeController> change;
    std::unique_ptr<ShutdownController> shutdown;
    QList<int> exitCodes;
};

QString StateName(TrayState state)
{
    switch (state) {
    case TrayState::Connecting:
        return QStringLiteral("connecting");
    case TrayState::Connected:
        return QStringLiteral("connected");
    case TrayState::Locked:
        return QStringLiteral("locked");
    case TrayState::Disconnected:
        break;
    }
    return QStringLiteral("disconnected");
}

} // namespace

class TestTrayIcon : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void stateIcons_data();
    void stateIcons();
    void iconsDiffer();
    void toolTip_data();
    void toolTip();
    void lockNotice_data();
    void lockNotice();
    void trayItemsRunTheWindowsCommands();
    void exitAsksTheClosesQuestion_data();
    void exitAsksTheClosesQuestion();
    void screenshots();
};

void TestTrayIcon::stateIcons_data()
{
    QTest::addColumn<bool>("lock");
    QTest::addColumn<bool>("redial");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<TrayState>("expected");

    const QString hk01 = QStringLiteral("connect:香港:香港01");
    const QString dropping = QStringLiteral("connect:美国:美国东部03");
    using S = TrayState;
    QTest::newRow("logged in, nothing dialled")
        << false << false << QStringList{} << S::Disconnected;
    QTest::newRow("connect pressed") << false << false << QStringList{hk01} << S::Connecting;
    QTest::newRow("connect pressed under the lock")
        << true << false << QStringList{hk01} << S::Connecting;
    QTest::newRow("tunnel up") << false << false << QStringList{hk01, "poll:1500"} << S::Connected;
    QTest::newRow("tunnel up under the lock")
        << true << false << QStringList{hk01, "poll:1500"} << S::Connected;
    QTest::newRow("disconnected") << false << false << QStringList{hk01, "poll:1500", "disconnect"}
                                  << S::Disconnected;
    QTest::newRow("disconnected, lock on")
        << true << false << QStringList{hk01, "poll:1500", "disconnect"} << S::Locked;
    QTest::newRow("dropped") << false << false << QStringList{dropping, "poll:1500", "drop:90000"}
                             << S::Disconnected;
    QTest::newRow("dropped, lock on")
        << true << false << QStringList{dropping, "poll:1500", "drop:90000"} << S::Locked;
    QTest::newRow("dropped, lock on, redialling")
        << true << true << QStringList{dropping, "poll:1500", "drop:90000"} << S::Connecting;
    QTest::newRow("dial refused, lock on")
        << true << false << QStringList{"connect:香港:香港07", "poll:2000"} << S::Locked;
    QTest::newRow("no answer until the deadline, lock on")
        << true << false << QStringList{"connect:台湾:台湾06", "deadline:14000"} << S::Locked;
    QTest::newRow("disconnected while dialling, lock on")
        << true << false << QStringList{hk01, "disconnect"} << S::Locked;
    // Unticking alone changes nothing; the next connect puts the default routes back.
    QTest::newRow("unticked while locked")
        << true << false << QStringList{hk01, "poll:1500", "disconnect", "untick"} << S::Locked;
    QTest::newRow("unticked, then connected and disconnected")
        << true << false
        << QStringList{hk01, "poll:1500", "disconnect", "untick", hk01, "poll:3000", "disconnect"}
        << S::Disconnected;
}

void TestTrayIcon::stateIcons()
{
    QFETCH(bool, lock);
    QFETCH(bool, redial);
    QFETCH(QStringList, steps);
    QFETCH(TrayState, expected);

    TrayRig t;
    QVERIFY2(t.start(), qPrintable(t.rig.backend.error()));
    MainWindow& w = *t.rig.window;
    w.localLockCheck->setChecked(lock);
    w.redialCheck->setChecked(redial);
    w.redialIntervalEdit->setText(QStringLiteral("15"));
    t.run(steps);

    QCOMPARE(w.trayState(), expected);
    QCOMPARE(t.shownIcon(), TrayIconPixmap(expected, 32).toImage());
    // The busy bar while a connect is under way; the disconnect stays live meanwhile.
    QCOMPARE(!w.connectBusyBar->isHidden(), expected == TrayState::Connecting);
    if (expected == TrayState::Connecting)
        QVERIFY(w.disconnectButton->isEnabled());
    QCOMPARE(!w.lockNotice->isHidden(), expected == TrayState::Locked);
}

void TestTrayIcon::iconsDiffer()
{
    const QList<TrayState> states{TrayState::Disconnected, TrayState::Connecting,
                                  TrayState::Connected, TrayState::Locked};
    for (int size : {16, 22, 32}) {
        for (qsizetype a = 0; a < states.size(); ++a) {
            for (qsizetype b = a + 1; b < states.size(); ++b)
                QVERIFY(TrayIconPixmap(states[a], size).toImage() !=
                        TrayIconPixmap(states[b], size).toImage());
        }
    }
}

void TestTrayIcon::toolTip_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("online");

    QTest::newRow("Simplified") << kSimplifiedChinese << QStringLiteral("在线时间：00:01:05");
    QTest::newRow("English") << kEnglish << QStringLiteral("Online time: 00:01:05");
    QTest::newRow("Traditional") << kTraditionalChinese
                                 << ToTraditional(QStringLiteral("在线时间：")) + "00:01:05";
}

void TestTrayIcon::toolTip()
{
    QFETCH(int, language);
    QFETCH(QString, online);

    TrayRig t;
    QVERIFY2(t.start(), qPrintable(t.rig.backend.error()));
    t.setLanguage(language);
    MainWindow& w = *t.rig.window;
    const QString title = ApplicationTitle(language);
    QCOMPARE(w.trayIcon->toolTip(), title);

    t.run({QStringLiteral("connect:香港:香港01")});
    QCOMPARE(w.trayIcon->toolTip(), title);
    t.run({QStringLiteral("poll:1500")});
    const QString line = LineStatus(language, QStringLiteral("香港01"));
    QCOMPARE(w.trayIcon->toolTip(), title + "\n" + line);
    // The public address check and the traffic display fill in the rest.
    const QString address = QStringLiteral("公网IP：203.0.113.9");
    w.publicIpView().setPublicIpText(address, false);
    t.rig.nowMs = 65000;
    t.rig.controller->traffic().trafficTick();
    QCOMPARE(w.trayIcon->toolTip(), title + "\n" + line + "\n" + address + "\n" + online);

    w.disconnectButton->click();
    QCOMPARE(w.trayIcon->toolTip(), title);
}

void TestTrayIcon::lockNotice_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("advice");

    QTest::newRow("Simplified")
        << kSimplifiedChinese << QStringLiteral("已断开连接") << QStringLiteral("本地网络已锁定")
        << QStringLiteral("未连接VPN，本机不能访问外网。解除方法：取消勾选“断线状态时自动禁止本地"
                          "网络(掉线断网)”后重新连接，或退出本程序。");
    QTest::newRow("English") << kEnglish << QStringLiteral("Disconnected")
                             << QStringLiteral("Local network locked")
                             << QStringLiteral(
                                    "No VPN connection: this computer cannot reach the internet. "
                                    "To unlock, untick \"Automatically disable local networks "
                                    "when disconnected\" and connect again, or exit the program.");
    QTest::newRow("Traditional") << kTraditionalChinese
                                 << ToTraditional(QStringLiteral("已断开连接"))
                                 << ToTraditional(QStringLiteral("本地网络已锁定"))
                                 << ToTraditional(QStringLiteral(
                                        "未连接VPN，本机不能访问外网。解除方法：取消勾选“断线状态时"
                                        "自动禁止本地网络(掉线断网)”后重新连接，或退出本程序。"));
}

// After a drop with the lock on: the status keeps its text, and the notice above the status
// area and the tray's tooltip tell the lock and the way out, in the user's language.
void TestTrayIcon::lockNotice()
{
    QFETCH(int, language);
    QFETCH(QString, status);
    QFETCH(QString, heading);
    QFETCH(QString, advice);

    TrayRig t;
    QVERIFY2(t.start(), qPrintable(t.rig.backend.error()));
    t.setLanguage(language);
    MainWindow& w = *t.rig.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.localLockCheck->setChecked(true);
    t.run({QStringLiteral("connect:美国:美国东部03"), QStringLiteral("poll:1500"),
           QStringLiteral("drop:90000")});

    QVERIFY(t.rig.state.network.DefaultRoutesRemoved);
    QCOMPARE(w.statusLabel->text(), status);
    QVERIFY(w.lockNotice->isVisible());
    QCOMPARE(
        w.lockNoticeText->text(),
        QStringLiteral("<b>%1</b><br>%2").arg(heading.toHtmlEscaped(), advice.toHtmlEscaped()));
    QCOMPARE(w.trayIcon->toolTip(), ApplicationTitle(language) + "\n" + heading + "\n" + advice);
    // Over the news pane, just above the status area, and tall enough for its text.
    const QRect notice = w.lockNotice->geometry();
    QVERIFY(notice.bottom() < w.statusPanel->y());
    QVERIFY(notice.top() > w.newsPane->y());
    QVERIFY(notice.left() >= w.newsPane->x());
    QVERIFY(w.lockNoticeText->height() >=
            w.lockNoticeText->heightForWidth(w.lockNoticeText->width()));

    // Connected again (the lock's routes back in place): the notice goes.
    t.run({QStringLiteral("connect:美国:美国东部03"), QStringLiteral("poll:93000")});
    QVERIFY(!w.lockNotice->isVisible());
}

// The tray menu's connect, disconnect and IP change are the window's own commands.
void TestTrayIcon::trayItemsRunTheWindowsCommands()
{
    TrayRig t;
    QVERIFY2(t.start(), qPrintable(t.rig.backend.error()));
    MainWindow& w = *t.rig.window;
    QSignalSpy connects(&w, &MainWindow::connectRequested);
    QSignalSpy disconnects(&w, &MainWindow::disconnectRequested);
    QSignalSpy changes(&w, &MainWindow::oneClickChangeRequested);
    QVERIFY(w.trayMenu->actions().contains(w.trayConnectAction));
    QVERIFY(w.trayConnectAction->isVisible() && w.trayDisconnectAction->isVisible() &&
            w.trayChangeIpAction->isVisible());

    t.rig.choose(QStringLiteral("香港"), QStringLiteral("香港01"));
    w.trayConnectAction->trigger();
    QCOMPARE(connects.size(), 1);
    QCOMPARE(w.statusLabel->text(), QStringLiteral("正在建立连接"));
    QCOMPARE(t.rig.dialled().serverAddress, QStringLiteral("127.10.1.1"));
    t.rig.pollAt(1500);
    QVERIFY(t.rig.state.connection.VpnConnected);
    // As the connect button: not while connected. The IP change needs its hotkey option.
    QVERIFY(!w.trayConnectAction->isEnabled());
    QVERIFY(!w.trayChangeIpAction->isEnabled());

    w.trayDisconnectAction->trigger();
    QCOMPARE(disconnects.size(), 1);
    QVERIFY(!t.rig.state.connection.VpnConnected);
    QCOMPARE(w.statusLabel->text(), QStringLiteral("连接已经断开"));
    QVERIFY(w.trayConnectAction->isEnabled());

    w.hotkeyCheck->setChecked(true);
    w.trayConnectAction->trigger();
    t.rig.pollAt(3000);
    QVERIFY(w.trayChangeIpAction->isEnabled());
    w.trayChangeIpAction->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!t.change->waiting(), 10000);
    QCOMPARE(changes.size(), 1);
    // The next line of the tree is dialled, as the hotkey's change does.
    int row = 0;
    while (w.lineTreeModel->record(row).name != QStringLiteral("香港01"))
        ++row;
    QCOMPARE(w.currentLineLabel->text(),
             LineStatus(kSimplifiedChinese, w.lineTreeModel->record(row + 1).name));
    QVERIFY(t.change->lockoutTimer()->isActive());
    QCOMPARE(w.trayState(), TrayState::Connecting);
}

void TestTrayIcon::exitAsksTheClosesQuestion_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<bool>("closes");

    const int zh = kSimplifiedChinese;
    QTest::newRow("connected, No: stays connected")
        << zh << true << false << QStringList{kQuestion} << false;
    QTest::newRow("connected, Yes: disconnects and closes")
        << zh << true << true << QStringList{kQuestion} << true;
    QTest::newRow("connected, Yes (English)")
        << kEnglish << true << true
        << QStringList{QStringLiteral("Network is connected, are you sure you want to close it?")}
        << true;
    QTest::newRow("not connected: no question") << zh << false << true << QStringList{} << true;
}

void TestTrayIcon::exitAsksTheClosesQuestion()
{
    QFETCH(int, language);
    QFETCH(bool, connected);
    QFETCH(bool, yes);
    QFETCH(QStringList, questions);
    QFETCH(bool, closes);

    TrayRig t;
    QVERIFY2(t.start(), qPrintable(t.rig.backend.error()));
    t.setLanguage(language);
    MainWindow& w = *t.rig.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // 香港05 dials with the line's credentials: its end is reported.
    t.run({QStringLiteral("connect:香港:香港05"), QStringLiteral("poll:1500")});
    QVERIFY(t.rig.state.connection.VpnConnected);
    if (!connected) {
        w.disconnectButton->click();
        t.rig.settle();
    }
    const qsizetype reports = t.rig.requests("stopcheck").size();
    t.rig.presenter.clear();
    t.rig.presenter.queueAnswer(yes ? MessagePresenter::Answer::Yes : MessagePresenter::Answer::No);

    w.trayExitAction->trigger();
    // The window closes once the disconnect has sent its stop report.
    t.rig.settle();

    QStringList asked;
    for (const MessagePresenter::Box& box : t.rig.presenter.boxes) {
        QCOMPARE(box.icon, MessagePresenter::Icon::Question);
        asked << box.text;
    }
    QCOMPARE(asked, questions);
    QCOMPARE(t.exitCodes, closes ? QList<int>{0} : QList<int>{});
    QCOMPARE(t.rig.state.connection.VpnConnected, connected && !closes);
    // Leaving through the tray reports the connection's end; staying sends nothing.
    QCOMPARE(t.rig.requests("stopcheck").size(), reports + (connected && closes ? 1 : 0));
    // Staying: minimised, as the close box's No does.
    QCOMPARE(w.isVisible(), !closes);
    if (!closes)
        QVERIFY(w.isMinimized());
}

void TestTrayIcon::screenshots()
{
    const QString folder = qEnvironmentVariable("LUMVEX_SCREENSHOT_DIR");
    if (folder.isEmpty())
        QSKIP("LUMVEX_SCREENSHOT_DIR is not set: no screenshots");
    QVERIFY(QDir().mkpath(folder));
    const QDir dir(folder);
    for (TrayState state :
         {TrayState::Disconnected, TrayState::Connecting, TrayState::Connected, TrayState::Locked})
        QVERIFY(TrayIconPixmap(state, 64).save(dir.filePath("tray-" + StateName(state) + ".png")));

    const QList<std::pair<int, QString>> languages{
        {kSimplifiedChinese, "zh"}, {kEnglish, "en"}, {kTraditionalChinese, "tw"}};
    for (const auto& [language, suffix] : languages) {
        TrayRig t;
        QVERIFY2(t.start(), qPrintable(t.rig.backend.error()));
        t.setLanguage(language);
        MainWindow& w = *t.rig.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.localLockCheck->setChecked(true);
        t.run({QStringLiteral("connect:美国:美国东部03")});
        const auto statusArea = [&w](int top) {
            QWidget* client = w.centralWidget();
            return client->grab(QRect(0, top, client->width(), client->height() - top));
        };
        QVERIFY(statusArea(w.statusPanel->y() - 8)
                    .save(dir.filePath("status-connecting-" + suffix + ".png")));
        t.run({QStringLiteral("poll:1500"), QStringLiteral("drop:90000")});
        QVERIFY(w.lockNotice->isVisible());
        QVERIFY(statusArea(w.lockNotice->y() - 8)
                    .save(dir.filePath("status-locked-" + suffix + ".png")));
    }
}

QTEST_MAIN(TestTrayIcon)
#include "test_trayicon.moc"
