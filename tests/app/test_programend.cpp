// What ends the program once it runs. This test runs the application's own event loop,
// which can run only once in a process: keep it alone in its file.
#include "app/application.h"
#include "app/mainwindow.h"
#include "loginrig.h"
#include "platform/sim/simglobalhotkey.h"
#include "platform/sim/simicmpecho.h"

#include <QTest>
#include <QTimer>

using namespace lumvex;

class TestProgramEnd : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void boxClosedWhileInTheTray();
};

// A box without a parent, dismissed while the main window is in the tray, is not the last
// window of the program: only the close path ends it.
void TestProgramEnd::boxClosedWhileInTheTray()
{
    test::LoginRig rig;
    QVERIFY2(rig.startBackend(), qPrintable(rig.error()));
    PlatformServices platform;
    platform.registry = std::make_unique<platform::SimRegistry>();
    platform.globalHotkey = std::make_unique<platform::sim::SimGlobalHotkey>();
    platform.dataProtection = std::make_unique<platform::SimDataProtection>();
    platform.icmpEcho = std::make_unique<platform::SimIcmpEcho>();
    Application app(std::move(platform), rig.hosts(), ClientUrls::FromBuildConfig(),
                    std::make_unique<test::PresenterRecorder>());
    test::LoginRig::logInOnNextModal();
    QVERIFY(app.start());
    MainWindow& w = *app.mainWindow();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    constexpr int kStillRunning = 42;
    QWidget box;
    QTimer::singleShot(0, &w, [&w, &box] {
        w.hide();
        box.show();
        QTimer::singleShot(50, &box, &QWidget::close);
        QTimer::singleShot(500, &box, [] { QCoreApplication::exit(kStillRunning); });
    });
    QCOMPARE(app.exec(), kStillRunning);
}

QTEST_MAIN(TestProgramEnd)
#include "test_programend.moc"
