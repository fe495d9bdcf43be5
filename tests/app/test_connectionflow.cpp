// The program as a subscriber uses it, on the simulated network layer and dialer against
// the reference back end: log in, pick a line, connect, see the notice, traffic and the
// first report, and leave through the tray menu, which disconnects first.
#include "app/application.h"
#include "app/mainwindow.h"
#include "demoplatform.h"
#include "loginrig.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace lumvex;

class TestConnectionFlow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void connectThenLeaveThroughTheTray();
};

void TestConnectionFlow::connectThenLeaveThroughTheTray()
{
    test::LoginRig rig; // for its back end
    QVERIFY2(rig.startBackend(), qPrintable(rig.error()));
    QString error;
    std::optional<DemoPlatform> demo = MakeDemoPlatform(&error);
    QVERIFY2(demo, qPrintable(error));
    auto recorder = std::make_unique<test::PresenterRecorder>();
    test::PresenterRecorder& shown = *recorder;
    Application app(std::move(demo->services), rig.hosts(), ClientUrls::FromBuildConfig(),
                    std::move(recorder));
    test::LoginRig::logInOnNextModal();
    QVERIFY(app.start());
    // This test ends by closing the window; the process must not quit with it.
    QApplication::setQuitOnLastWindowClosed(false);
    MainWindow& w = *app.mainWindow();
    w.show();
    QTRY_VERIFY(w.lineSelector->count() > 0); // the start-up filled the line browser

    // 香港05 dials with line credentials from the back end, so the connection is reported.
    w.pptpModeButton->setChecked(true);
    w.lineSelector->setCurrentIndex(w.lineSelector->findText(QStringLiteral("香港05")));
    w.connectButton->click();
    const ConnectionState& c = app.state().connection;
    QTRY_VERIFY_WITH_TIMEOUT(c.VpnConnected, 10000);
    QCOMPARE(w.statusLabel->text(), QStringLiteral("连接成功"));
    QTRY_COMPARE(shown.balloons.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(w.trafficLabel->text().startsWith(QStringLiteral("已加速:")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(
        !rig.backend.log().forEndpoint(QStringLiteral("statuscheck")).isEmpty(), 10000);

    // The window closes once the disconnect has sent its stop report.
    w.trayExitAction->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 10000);
    QVERIFY(!c.VpnConnected);
    QCOMPARE(rig.backend.log().forEndpoint(QStringLiteral("stopcheck")).size(), 1);
    QCOMPARE(w.statusLabel->text(), QStringLiteral("连接已经断开"));
}

QTEST_MAIN(TestConnectionFlow)
#include "test_connectionflow.moc"
