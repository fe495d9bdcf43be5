// The tray and the balloons on a desktop session: a virtual X server (no tray of its own)
// and a private session bus whose StatusNotifier watcher and notification service are
// stand-ins. Qt decides once per process whether tray icons go to a StatusNotifier host,
// so the cases run in order: first without a watcher (balloons), then the watcher comes.
#include "app/mainwindow.h"
#include "app/registrysavedselection.h"
#include "app/widgetpresenter.h"
#include "catalogue/linecatalogue.h"
#include "platform/linux/sessionbusdesktop.h"
#include "platform/sim/simregistry.h"
#include "presenterrecorder.h"
#include "sessionbus.h"
#include "skip.h"
#include "xvfbserver.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

using namespace lumvex;
using test::SessionBus;

namespace {

// A logged-in main window over the session bus's tray watch and notifications, as the
// programs make it.
struct Window
{
    explicit Window(bool withNotifications)
        : watch(QDBusConnection::sessionBus(), QString()),
          notifications(QDBusConnection::sessionBus(), QStringLiteral("Lumvex"))
    {
        state.login.LoggedIn = true;
        main = std::make_unique<MainWindow>(state, catalogue, messages, savedSelection, nullptr,
                                            &watch);
        if (withNotifications)
            main->setDesktopNotifications(&notifications);
        MainWindow* w = main.get();
        presenter.setBalloonSink(
            [w](const QString& title, const QString& text) { w->showBalloon(title, text); });
        main->finishCreation();
        main->show();
    }
    bool offersExitInMenu() const
    {
        return main->helpMenu->menuAction()->isVisible() &&
               main->helpMenu->actions().contains(main->trayExitAction);
    }

    AppState state;
    LineCatalogue catalogue = LineCatalogue::fromText(QStringLiteral("[A]\nx=1\n"));
    test::PresenterRecorder recorder;
    Messages messages{recorder, [this] { return state.login.LanguageCode; }};
    platform::SimRegistry registry;
    RegistrySavedSelection savedSelection{registry};
    platform::linux_impl::StatusNotifierWatch watch;
    platform::linux_impl::FreedesktopNotifications notifications;
    WidgetPresenter presenter;
    std::unique_ptr<MainWindow> main;
};

} // namespace

class TestDesktopTray : public QObject
{
    Q_OBJECT
public:
    explicit TestDesktopTray(SessionBus& bus) : m_bus(bus) {}

private Q_SLOTS:
    void balloonsWithoutTrayAreNotifications();
    void balloonsWithoutAnyServiceAreInWindow();
    void trayIconComesWithTheWatcher();
    void trayIconComesBackWithThePanel();

private:
    SessionBus& m_bus;
};

void TestDesktopTray::balloonsWithoutTrayAreNotifications()
{
    m_bus.bringUp(SessionBus::Service::Notifications);
    Window w(true);
    QVERIFY(!w.main->trayIcon);
    w.presenter.showBalloon(QStringLiteral("Lumvex v8.1"), QStringLiteral("已连接"));
    QTRY_COMPARE(m_bus.notifications().size(), 1);
    QCOMPARE(m_bus.notifications().at(0).title, QStringLiteral("Lumvex v8.1"));
    QCOMPARE(m_bus.notifications().at(0).body, QStringLiteral("已连接"));
    QCOMPARE(m_bus.notifications().at(0).timeoutMs, 10000); // a balloon's 10 s
    QTest::qWait(100);
    QVERIFY(!w.main->trayNotice()->isVisible());
    m_bus.takeDown(SessionBus::Service::Notifications);
}

void TestDesktopTray::balloonsWithoutAnyServiceAreInWindow()
{
    Window w(true);
    w.presenter.showBalloon(QStringLiteral("Lumvex v8.1"), QStringLiteral("未连接"));
    QTRY_VERIFY(w.main->trayNotice()->isVisible());
    QVERIFY(w.main->trayNotice()->text().contains(QStringLiteral("未连接")));
}

void TestDesktopTray::trayIconComesWithTheWatcher()
{
    // The panel starts after the program.
    Window w(true);
    QVERIFY(!w.main->trayIcon);
    QVERIFY(!w.main->hasSystemTray());
    QVERIFY(w.offersExitInMenu());

    m_bus.bringUp(SessionBus::Service::Watcher);
    QTRY_VERIFY(w.main->trayIcon && w.main->hasSystemTray());
    QTRY_COMPARE(m_bus.registeredItems().size(), 1);
    QVERIFY(w.main->trayIcon->isVisible());
    QCOMPARE(w.main->trayIcon->toolTip(), w.main->windowTitle());
    QVERIFY(!w.offersExitInMenu());
    // Balloons now come from the icon.
    const qsizetype notified = m_bus.notifications().size();
    w.presenter.showBalloon(QStringLiteral("Lumvex v8.1"), QStringLiteral("已连接"));
    QTest::qWait(100);
    QVERIFY(!w.main->trayNotice()->isVisible());
    QCOMPARE(m_bus.notifications().size(), notified);
}

void TestDesktopTray::trayIconComesBackWithThePanel()
{
    // The watcher is there at the start; the panel then restarts.
    Window w(true);
    QVERIFY(w.main->trayIcon && w.main->hasSystemTray());
    QTRY_VERIFY(m_bus.registeredItems().size() >= 2);
    const qsizetype before = m_bus.registeredItems().size();
    m_bus.takeDown(SessionBus::Service::Watcher);
    m_bus.bringUp(SessionBus::Service::Watcher);
    QTRY_VERIFY(m_bus.registeredItems().size() > before);
    QVERIFY(w.main->trayIcon->isVisible());
}

int main(int argc, char** argv)
{
    // The display, the platform and the session bus are chosen when the application
    // object is made: everything is set up before it.
    test::XvfbServer xserver;
    if (!xserver.start())
        test::skipTest(xserver.error());
    SessionBus bus;
    QString why;
    if (!bus.start(&why))
        test::skipTest(QStringLiteral("no private session bus: ") + why);
    qputenv("DISPLAY", xserver.display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toLocal8Bit());
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "QT_QPA_PLATFORMTHEME", "WAYLAND_DISPLAY"})
        qunsetenv(name);
    QApplication app(argc, argv);
    TestDesktopTray test(bus);
    return QTest::qExec(&test, argc, argv);
}

#include "test_desktoptray.moc"
