// Creation of the main window and its one-shot start-up step.
#include "backend/digests.h"
#include "backend/webpane.h"
#include "catalogue/areabar.h"
#include "catalogue/linetreemodel.h"
#include "common/language.h"
#include "common/registrylayout.h"
#include "mainwindowfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using namespace lumvex;
using lumvex::test::MainWindowFixture;
using platform::RegistryRoot;
using platform::RegistryValue;

namespace {

// The network configuration as the start-up sees it: counts the route type changes and
// answers the DNS snapshot as told.
struct RecordingNetwork final : StartUpController::Network
{
    explicit RecordingNetwork(bool dnsReadable) : dnsReadable(dnsReadable) {}
    // The route type itself is ignored; the tests need to know just how often the start-up applied
    // one.
    void applyRouteType(int) override { ++routeChanges; }
    // With true the start-up sets DnsMode to "1"; with false it leaves the mode as it found it.
    bool snapshotDns() override { return dnsReadable; }

    bool dnsReadable;
    int routeChanges = 0;
};

// Reduces the registrations to their key codes, so one comparison checks both which keys are
// registered and that there are no others.
QList<quint32> RegisteredKeys(const platform::sim::SimGlobalHotkey& keys)
{
    QList<quint32> codes;
    for (const auto& registration : keys.registrations())
        codes.append(registration.keyCode);
    return codes;
}

} // namespace

class MainWindowStartupTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loginRefusedClosesTheWindow();
    void showArmsTheStartUp();
    void startUpStep();
    void emptyCatalogue();
    void balloonWithoutTray();
    void trayItemsWithoutTray();
    void modeClickNamesTheProtocol_data();
    void modeClickNamesTheProtocol();
};

void MainWindowStartupTest::loginRefusedClosesTheWindow()
{
    // The refusal happens while the fixture is being built: the window is never shown here, and
    // one closing is already counted on the next line.
    MainWindowFixture f("[A]\nx=1\n", {.loggedIn = false});
    QCOMPARE(f.closings, 1);
    QVERIFY(!f.window->isVisible());
    QVERIFY(!f.window->trayIcon->isVisible());
    QVERIFY(!f.startUpController->startUpTimer()->isActive());
}

void MainWindowStartupTest::showArmsTheStartUp()
{
    MainWindowFixture f("[A]\nx=1\n");
    MainWindow& w = *f.window;
    // Limited to the window's direct children, so timers that belong to nested widgets are not
    // looked at. The message names the timer that was running too early.
    for (const QTimer* timer : w.findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
        QVERIFY2(!timer->isActive(), qPrintable(timer->objectName()));
    QVERIFY(!f.startUpController->startUpTimer()->isActive());
    QCOMPARE(w.centralWidget()->size(), QSize(791, 603));

    // Showing the window is what arms the start-up; creating it left the timer stopped.
    w.show();
    const QTimer* startUpTimer = f.startUpController->startUpTimer();
    QVERIFY(startUpTimer->isActive());
    QCOMPARE(startUpTimer->interval(), 1000);
    QVERIFY(f.startUpController->isPending());
    // The step is due after one second, so three seconds leave room for a slow machine. Waiting on
    // isPending() instead of the timer shows that the step has run.
    QTRY_VERIFY_WITH_TIMEOUT(!f.startUpController->isPending(), 3000);
    QVERIFY(!startUpTimer->isActive());
    QCOMPARE(w.lineTreeModel->rowCount(), 1);
}

void MainWindowStartupTest::startUpStep()
{
    RecordingNetwork network(true);
    MainWindowFixture f("[A]\nx=1\n", {.network = &network});
    f.state.login.UserKey = Md5Hex("u");
    f.state.login.PassKey = Md5Hex("p");
    const auto user = RegistryRoot::CurrentUser;
    f.registry.setValue(user, reglayout::kUserKey, "shortcutname", RegistryValue::fromText("F8"));
    f.registry.setValue(user, reglayout::kUserKey, "shortcutkeycheck", RegistryValue::fromDword(1));
    f.registry.setValue(user, reglayout::kUserKey, "redialtime", RegistryValue::fromText("25"));
    f.registry.setValue(user, reglayout::kUserKey, "stoplocalcheck", RegistryValue::fromDword(1));
    MainWindow& w = *f.window;

    f.startUp();
    const CheckKeys keys = ComputeCheckKeys(Md5Hex("u"), Md5Hex("p"));
    QCOMPARE(f.state.login.CheckKeyA, keys.CheckKeyA);
    QCOMPARE(f.state.login.CheckKeyB, keys.CheckKeyB);
    QCOMPARE(network.routeChanges, 1);
    QCOMPARE(f.state.network.DnsMode, QString("1"));
    QCOMPARE(RegisteredKeys(f.keys), QList<quint32>{0x77});
    QCOMPARE(w.hotkeySelector->currentText(), QString("F8"));
    QVERIFY(w.hotkeyCheck->isChecked());
    QCOMPARE(w.redialIntervalEdit->text(), QString("25"));
    QVERIFY(w.localLockCheck->isChecked());
    QCOMPARE(f.state.options.LocalLockMode, QString("2"));
    QCOMPARE(w.bannerPane->pageUrl().toString(),
             QString("http://127.0.0.1:1/lumvexclient/maintop.htm"));
    QCOMPARE(w.newsPane->pageUrl().toString(), QString("http://127.0.0.1:1/lumvexclient/news.htm"));
    QVERIFY(!f.startUpController->isPending());

    // A tick that was not armed by a show does nothing but stop.
    f.startUpController->startUpTimer()->start();
    f.startUpController->startUpTick();
    QCOMPARE(network.routeChanges, 1);
    QVERIFY(!f.startUpController->startUpTimer()->isActive());

    // Shown again (restored from the tray while the program's DNS is on): the start-up
    // does not run again.
    f.state.network.DnsMode = QStringLiteral("2");
    w.hide();
    w.show();
    QVERIFY(!f.startUpController->isPending());
    QVERIFY(!f.startUpController->startUpTimer()->isActive());
    f.startUpController->startUpTick();
    QCOMPARE(network.routeChanges, 1);
    QCOMPARE(f.state.network.DnsMode, QString("2"));
}

void MainWindowStartupTest::emptyCatalogue()
{
    // The failed DNS snapshot is combined with an empty catalogue to show that neither stops the
    // rest of the step: the check keys are still computed and the news page is still set.
    RecordingNetwork network(false);
    MainWindowFixture f("", {.network = &network});
    // Cleared first, so that a mode left alone by the failed snapshot can be told from one that
    // was set to "1".
    f.state.network.DnsMode = "";
    f.startUp();
    MainWindow& w = *f.window;
    QCOMPARE(w.areaBar->count(), 0);
    QCOMPARE(w.lineTreeModel->rowCount(), 0);
    QCOMPARE(w.lineSelector->count(), 0);
    QCOMPARE(w.currentLineLabel->text(), QString("当前节点："));
    QVERIFY(!f.state.login.CheckKeyA.isEmpty());
    QCOMPARE(f.state.network.DnsMode, QString()); // the DNS snapshot failed
    // Nothing about a hotkey is stored in the registry in this test, so this is the mode that the
    // step falls back to.
    QCOMPARE(f.state.options.HotkeyMode, QString("1"));
    QVERIFY(!w.newsPane->pageUrl().isEmpty());
    QVERIFY(f.presenter.boxes.isEmpty());
}

void MainWindowStartupTest::balloonWithoutTray()
{
    MainWindowFixture f("[A]\nx=1\n");
    MainWindow& w = *f.window;
    w.show();
    QVERIFY(!w.hasSystemTray());
    w.showBalloon("Lumvex v8.1", "已连接 <b>");
    // Without a tray there is nothing to attach a balloon to, so the text appears in a notice of
    // the window's own.
    QVERIFY(w.trayNotice()->isVisible());
    // The text must be escaped, or the notice would take <b> as markup and the user would not see
    // it.
    QVERIFY(w.trayNotice()->text().contains("已连接 &lt;b&gt;"));
}

void MainWindowStartupTest::trayItemsWithoutTray()
{
    // No tray here (offscreen): its about box and exit are on the main menu instead.
    MainWindowFixture f("[A]\nx=1\n");
    MainWindow& w = *f.window;
    w.show();
    QVERIFY(!w.hasSystemTray());
    QVERIFY(w.menuBar()->actions().contains(w.helpMenu->menuAction()));
    QVERIFY(w.helpMenu->menuAction()->isVisible());
    QList<QAction*> offered;
    for (QAction* a : w.helpMenu->actions()) {
        if (a->isVisible() && !a->isSeparator())
            offered << a;
    }
    QCOMPARE(offered, (QList<QAction*>{w.aboutAction, w.trayExitAction}));

    w.relabel(kEnglish);
    QCOMPARE(w.helpMenu->title(), QString("Help"));
    f.state.login.LanguageCode = kEnglish;
    w.aboutAction->trigger();
    QCOMPARE(f.presenter.boxes.size(), 1);
    QCOMPARE(f.presenter.boxes[0].caption, QString("About"));
    QCOMPARE(f.presenter.boxes[0].text.split(QLatin1Char('\n')).first(),
             QString("Lumvex Client v8.1"));

    QCOMPARE(w.trayExitAction->text(), QString("Exit"));
    w.trayExitAction->trigger();
    QCOMPARE(f.closings, 1);
}

void MainWindowStartupTest::modeClickNamesTheProtocol_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<bool>("l2tp");
    QTest::addColumn<QString>("label");
    QTest::newRow("mode one") << int(kSimplifiedChinese) << false << "模式: 模式一";
    QTest::newRow("mode two") << int(kSimplifiedChinese) << true << "模式: 模式二";
    QTest::newRow("mode one, English") << int(kEnglish) << false << "Protocol: Mode one";
    QTest::newRow("mode two, Traditional")
        << int(kTraditionalChinese) << true << ToTraditional(QStringLiteral("模式: 模式二"));
}

// A click on a mode button names that mode in the protocol label.
void MainWindowStartupTest::modeClickNamesTheProtocol()
{
    QFETCH(int, language);
    QFETCH(bool, l2tp);
    QFETCH(QString, label);
    MainWindowFixture f("[A]\nx=1\n");
    f.state.login.LanguageCode = language;
    MainWindow& w = *f.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // From the other mode, so that the click changes the choice.
    (l2tp ? w.pptpModeButton : w.l2tpModeButton)->setChecked(true);
    QRadioButton* button = l2tp ? w.l2tpModeButton : w.pptpModeButton;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    QVERIFY(button->isChecked());
    QCOMPARE(w.protocolLabel->text(), label);
}

QTEST_MAIN(MainWindowStartupTest)
#include "test_mainwindowstartup.moc"
