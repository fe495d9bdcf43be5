// Creation of the main window and its one-shot start-up step.
#include "app/registrylayout.h"
#include "app/webpane.h"
#include "backend/digests.h"
#include "catalogue/areabar.h"
#include "catalogue/linetreemodel.h"
#include "mainwindowfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

using namespace lumvex;
using lumvex::test::MainWindowFixture;
using platform::RegistryRoot;
using platform::RegistryValue;

class MainWindowStartupTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loginRefusedClosesTheWindow();
    void showArmsTheStartUp();
    void startUpStep();
    void emptyCatalogue();
    void balloonWithoutTray();
};

void MainWindowStartupTest::loginRefusedClosesTheWindow()
{
    int closes = 0;
    frmmainHooks hooks;
    // Returns without setting LoggedIn, which is how a refused login looks to the window. It also
    // keeps the fixture from putting in its own hook that logs in.
    hooks.runLogin = [](frmmain&) {};
    hooks.FormClose = [&closes] { ++closes; };
    MainWindowFixture f("[A]\nx=1\n", std::move(hooks));
    // The count is already 1 when the constructor returns: the login runs while the window is
    // being created, so a refusal closes it before it was ever shown.
    QCOMPARE(closes, 1);
    QVERIFY(!f.window->isVisible());
    QVERIFY(!f.window->RzTrayIcon1->isVisible());
    QVERIFY(!f.window->mainshow->isActive());
}

void MainWindowStartupTest::showArmsTheStartUp()
{
    MainWindowFixture f("[A]\nx=1\n");
    frmmain& w = *f.window;
    // Creating the window must start no timer. The start-up work belongs to the first show, and a
    // timer running earlier could fire on a half-prepared window.
    for (const QTimer* timer : w.findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
        QVERIFY2(!timer->isActive(), qPrintable(timer->objectName()));
    QCOMPARE(w.centralWidget()->size(), QSize(791, 603));

    w.show();
    QVERIFY(w.mainshow->isActive());
    // MainShowPending is 2 while the step is waiting and 1 once it has run. The timer must be
    // stopped by then, or the step would be tried again on the next tick.
    QCOMPARE(w.MainShowPending, QString("2"));
    QTRY_COMPARE_WITH_TIMEOUT(w.MainShowPending, QString("1"), 3000);
    QVERIFY(!w.mainshow->isActive());
    QCOMPARE(w.vt1Model->rowCount(), 1);
}

void MainWindowStartupTest::startUpStep()
{
    int routeChanges = 0;
    QList<quint32> hotkeys;
    frmmainHooks hooks;
    hooks.getlocaldns = [] { return true; };
    hooks.routetypeChange = [&routeChanges] { ++routeChanges; };
    hooks.SetHotKeyClick = [&hotkeys](quint32 code) { hotkeys.append(code); };
    MainWindowFixture f("[A]\nx=1\n", std::move(hooks));
    // The keys and the stored settings are set after FormCreate has run but before startUp, so
    // what is checked below can come only from the start-up step.
    f.state.login.UserKey = Md5Hex("u");
    f.state.login.PassKey = Md5Hex("p");
    const auto user = RegistryRoot::CurrentUser;
    f.registry.setValue(user, reglayout::kUserKey, "shortcutname", RegistryValue::fromText("F8"));
    f.registry.setValue(user, reglayout::kUserKey, "shortcutkeycheck", RegistryValue::fromDword(1));
    f.registry.setValue(user, reglayout::kUserKey, "redialtime", RegistryValue::fromText("25"));
    f.registry.setValue(user, reglayout::kUserKey, "stoplocalcheck", RegistryValue::fromDword(1));
    frmmain& w = *f.window;

    f.startUp();
    const CheckKeys keys = ComputeCheckKeys(Md5Hex("u"), Md5Hex("p"));
    QCOMPARE(f.state.login.CheckKeyA, keys.CheckKeyA);
    QCOMPARE(f.state.login.CheckKeyB, keys.CheckKeyB);
    QCOMPARE(routeChanges, 1);
    QCOMPARE(f.state.network.DnsMode, QString("1"));
    // 0x77 is the Windows virtual-key code of F8: F1 is 0x70 and the codes follow one another. The
    // stored name F8 must therefore be translated before the hook gets it.
    QCOMPARE(hotkeys, QList<quint32>{0x77});
    QCOMPARE(w.shortcutname->currentText(), QString("F8"));
    QVERIFY(w.shortcutkeycheck->isChecked());
    QCOMPARE(w.redialtime->text(), QString("25"));
    QVERIFY(w.stoplocalcheck->isChecked());
    // The stored stoplocalcheck of 1 sets more than the check box: the lock mode follows it to 2.
    QCOMPARE(f.state.options.LocalLockMode, QString("2"));
    // Both addresses are built from the service host in the login state. Only the address is
    // compared, so the page doesn't have to load.
    QCOMPARE(w.web1->pageUrl().toString(), QString("http://127.0.0.1:1/lumvexclient/maintop.htm"));
    QCOMPARE(w.web2->pageUrl().toString(), QString("http://127.0.0.1:1/lumvexclient/news.htm"));
    QCOMPARE(w.MainShowPending, QString("1"));

    // A tick that was not armed by a show does nothing but stop.
    w.mainshow->start();
    // The state is still 1 from the first run, so the step is skipped and the route count stays at
    // 1. Without that guard a stray tick would repeat the whole start-up.
    w.mainshowTimer();
    QCOMPARE(routeChanges, 1);
    QVERIFY(!w.mainshow->isActive());
}

void MainWindowStartupTest::emptyCatalogue()
{
    frmmainHooks hooks;
    hooks.getlocaldns = [] { return false; };
    MainWindowFixture f("", std::move(hooks));
    // Cleared first, so that a mode set in spite of the failed snapshot would show up.
    f.state.network.DnsMode = "";
    f.startUp();
    frmmain& w = *f.window;
    QCOMPARE(w.sb->count(), 0);
    QCOMPARE(w.vt1Model->rowCount(), 0);
    QCOMPARE(w.IPAddrTxt->count(), 0);
    QCOMPARE(w.linelabel->text(), QString("当前节点："));
    // The check keys don't depend on the catalogue: they are computed even with no area and no
    // line to show.
    QVERIFY(!f.state.login.CheckKeyA.isEmpty());
    QCOMPARE(f.state.network.DnsMode, QString()); // the DNS snapshot failed
    QCOMPARE(f.state.options.HotkeyMode, QString("1"));
    QVERIFY(!w.web2->pageUrl().isEmpty());
    QVERIFY(f.presenter.boxes.isEmpty());
}

void MainWindowStartupTest::balloonWithoutTray()
{
    MainWindowFixture f("[A]\nx=1\n");
    frmmain& w = *f.window;
    w.show();
    // This test relies on a platform without a system tray. There the balloon text goes to a label
    // inside the window.
    QVERIFY(!w.hasSystemTray());
    w.showBalloon("Lumvex v8.1", "已连接 <b>");
    QVERIFY(w.trayNotice()->isVisible());
    // The notice is shown as rich text, so the angle brackets must be escaped. Otherwise <b> would
    // be taken as a tag and vanish from the message.
    QVERIFY(w.trayNotice()->text().contains("已连接 &lt;b&gt;"));
}

QTEST_MAIN(MainWindowStartupTest)
#include "test_mainwindowstartup.moc"
