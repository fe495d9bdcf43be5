// The program as a subscriber uses it, on the simulated network layer and dialer against
// the reference back end: log in, pick a line, connect, see the notice, traffic and the
// first report, and leave through the tray menu, which disconnects first.
#include "app/application.h"
#include "app/loginwindow.h"
#include "app/mainwindow.h"
#include "loginrig.h"
#include "platform/sim/simbrowsertraces.h"
#include "platform/sim/simdialer.h"
#include "platform/sim/simdnsconfig.h"
#include "platform/sim/simicmpecho.h"
#include "platform/sim/siml2tpreadiness.h"
#include "platform/sim/simmachinefacts.h"
#include "platform/sim/simnetwork.h"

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
    PlatformServices platform;
    platform.registry = std::make_unique<platform::SimRegistry>();
    platform.dataProtection = std::make_unique<platform::SimDataProtection>();
    platform.icmpEcho = std::make_unique<platform::SimIcmpEcho>();
    auto network = std::make_shared<platform::SimNetwork>();
    platform.machineFacts = std::make_unique<platform::SimMachineFacts>(*network, *network);
    platform.routes = network;
    platform.adapters = network;
    platform.dns = std::make_unique<platform::SimDnsConfig>();
    platform.browserTraces = std::make_unique<platform::SimBrowserTraces>();
    QString error;
    const auto script = platform::ParseSimDialScript(refserver::Fixture::demoDialScript(), &error);
    QVERIFY2(script, qPrintable(error));
    platform.dialer = std::make_unique<platform::SimDialer>(*script);
    platform.l2tpReadiness = std::make_unique<platform::SimL2tpReadiness>();
    auto recorder = std::make_unique<test::PresenterRecorder>();
    test::PresenterRecorder& shown = *recorder;
    Application app(std::move(platform), rig.hosts(), ClientUrls::FromBuildConfig(),
                    std::move(recorder));
    test::LoginRig::onNextModal<LoginWindow>([](LoginWindow& login) {
        login.userNameEdit->setText(QStringLiteral("demo"));
        login.passwordEdit->setText(QStringLiteral("demo123"));
        login.loginButton->click();
    });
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

    w.trayExitAction->trigger();
    QVERIFY(!c.VpnConnected);
    QCOMPARE(rig.backend.log().forEndpoint(QStringLiteral("stopcheck")).size(), 1);
    QCOMPARE(w.statusLabel->text(), QStringLiteral("连接已经断开"));
    QVERIFY(!w.isVisible());
}

QTEST_MAIN(TestConnectionFlow)
#include "test_connectionflow.moc"
