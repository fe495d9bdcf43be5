// The connection across the system's sleep and changes of the way out, on the simulated
// dialer and network with the lock on: the sleep comes from a stand-in logind on a private
// system bus (the real bus client), the way out from the simulated route watch.
#include "common/language.h"
#include "connectionrig.h"
#include "login1standin.h"
#include "platform/linux/logindsleepwatch.h"
#include "platform/sim/simsleepwatch.h"
#include "systembus.h"
#include "tunnel/sleephandling.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <unistd.h>

using namespace lumvex;

namespace {

// A line whose connections are reported to the back end.
const QString kHongKong = QStringLiteral("香港");
const QString kLine = QStringLiteral("香港05");
const QString kLineAddress = QStringLiteral("127.10.1.5");
const QString kDropTitle = QStringLiteral("断开提示");
// Stands for the tunnel's own interface in the tables.
const QString kTunnel = QStringLiteral("<tunnel>");

bool HasDefaultRoute(test::ConnectionRig& rig)
{
    for (const QString& row : rig.routes()) {
        if (row.startsWith(QStringLiteral("0.0.0.0/0.0.0.0")))
            return true;
    }
    return false;
}

// Logged in, the lock on, redial as asked (every 15 s), in Simplified Chinese.
void Prepare(test::ConnectionRig& rig, bool lock, bool redial)
{
    rig.l2tp.setIpsecFlag();
    rig.state.login.LanguageCode = kSimplifiedChinese;
    rig.window->localLockCheck->setChecked(lock);
    rig.window->redialCheck->setChecked(redial);
    rig.window->redialIntervalEdit->setText(QStringLiteral("15"));
}

SleepHandling::Dependencies Wiring(test::ConnectionRig& rig, platform::SleepWatch* sleep,
                                   platform::DefaultRouteWatch* routes)
{
    platform::Dialer* dialer = rig.dialer.get();
    const ConnectionState* connection = &rig.state.connection;
    return SleepHandling::Dependencies{
        .connection = *rig.controller,
        .state = rig.state.connection,
        .sleep = sleep,
        .routes = routes,
        .tunnelInterface =
            [dialer, connection] {
                const platform::TunnelInfo tunnel = dialer->tunnel(quint32(connection->ConnHandle));
                return tunnel.error == 0 ? tunnel.interfaceName : QString();
            },
    };
}

} // namespace

class TestSleepHandling : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void sleepAndResume_data();
    void sleepAndResume();
    void wayOutChanges_data();
    void wayOutChanges();

private:
    std::unique_ptr<test::SystemBus> m_bus;
    int m_connections = 0;
};

void TestSleepHandling::initTestCase()
{
    if (::geteuid() == 0)
        m_bus = std::make_unique<test::SystemBus>(test::SystemBus::Options{});
}

void TestSleepHandling::sleepAndResume_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("redial");

    QTest::newRow("connected, redial on: the line is dialled again after the sleep")
        << true << true;
    QTest::newRow("connected, redial off: the drop's notice after the sleep") << true << false;
    QTest::newRow("idle: nothing to end, nothing to dial") << false << true;
}

// Connected: the hold is taken; before the sleep the connection ends as a disconnect
// (stop report, hang-up, the lock kept) and only then is the hold let go; after it, the
// redial or the drop's notice.
void TestSleepHandling::sleepAndResume()
{
    QFETCH(bool, connected);
    QFETCH(bool, redial);
    if (!m_bus)
        QSKIP("needs root: logind's name on a private system bus");

    const QString name = QStringLiteral("sleep%1").arg(++m_connections);
    test::Login1StandIn login1(m_bus->connect(name + QStringLiteral("-logind")));
    QString why;
    QVERIFY2(login1.start(&why), qPrintable(why));
    platform::linux_impl::LogindSleepWatch watch(m_bus->connect(name), QStringLiteral("Lumvex"));
    QSignalSpy sleeping(&watch, &platform::SleepWatch::sleepComing);
    QSignalSpy resumed(&watch, &platform::SleepWatch::resumed);

    test::ConnectionRig rig;
    QVERIFY2(rig.start(), qPrintable(rig.backend.error()));
    Prepare(rig, true, redial);
    SleepHandling handling(Wiring(rig, &watch, nullptr));

    if (connected) {
        rig.connect(kHongKong, kLine);
        rig.pollAt(1500);
        QVERIFY(rig.state.connection.VpnConnected);
        QTRY_VERIFY(watch.holdingSleep());
        QCOMPARE(login1.inhibitors().size(), 1);
        const test::Login1StandIn::Inhibitor inhibitor = login1.inhibitors().first();
        QCOMPARE(inhibitor.what, QStringLiteral("sleep"));
        QCOMPARE(inhibitor.mode, QStringLiteral("delay"));
        QCOMPARE(inhibitor.who, QStringLiteral("Lumvex"));
        QCOMPARE(login1.heldCount(), 1);
        QVERIFY(!HasDefaultRoute(rig));
    }
    rig.presenter.clear();
    // The hold is let go only after the stop report went out.
    std::atomic<int> heldAtStopReport{-1};
    rig.backend.log().setSink([&](const refserver::RecordedRequest& r) {
        if (r.endpoint == QLatin1String("stopcheck"))
            heldAtStopReport = login1.heldCount();
    });
    const auto unsink = qScopeGuard([&rig] { rig.backend.log().setSink({}); });

    rig.nowMs = 10000;
    login1.prepareForSleep(true);
    QTRY_COMPARE(sleeping.size(), 1);
    QCOMPARE(rig.requests("stopcheck").size(), connected ? 1 : 0);
    QCOMPARE(rig.dialer->activeConnection().handle, 0u);
    QVERIFY(!rig.state.connection.VpnConnected);
    QVERIFY(!watch.holdingSleep());
    QCOMPARE(login1.heldCount(), 0);
    if (connected) {
        QCOMPARE(heldAtStopReport.load(), 1);
        QCOMPARE(rig.window->statusLabel->text(), QStringLiteral("连接已经断开"));
        // The lock stays: still no default route, only the connection's host routes went.
        QVERIFY(rig.state.network.DefaultRoutesRemoved);
        QVERIFY(!rig.state.network.ServerRouteApplied);
        QVERIFY(!HasDefaultRoute(rig));
    }

    rig.nowMs = 20000;
    login1.prepareForSleep(false);
    QTRY_COMPARE(resumed.size(), 1);
    const bool redialled = connected && redial;
    QCOMPARE(rig.controller->redialCount(), redialled ? 1 : 0);
    QCOMPARE(rig.dialer->activeConnection().handle != 0, redialled);
    QCOMPARE(rig.controller->dropCheckTimer()->isActive(), connected);
    QCOMPARE(rig.requests("stopcheck").size(), connected ? 1 : 0);
    QVERIFY(!HasDefaultRoute(rig) || !connected);
    // What a drop shows, also before its redial.
    QCOMPARE(rig.presenter.balloons.size(), connected ? 1 : 0);
    if (connected)
        QCOMPARE(rig.presenter.balloons.first().title, kDropTitle);
    if (connected && !redial)
        QCOMPARE(rig.window->statusLabel->text(), QStringLiteral("已断开连接"));
    if (!redialled) {
        QCOMPARE(login1.inhibitors().size(), connected ? 1 : 0);
        // As after a drop, the check's next tick tells it again.
        rig.nowMs = 40000;
        rig.controller->dropCheckTick();
        QCOMPARE(rig.presenter.balloons.size(), connected ? 2 : 0);
        QCOMPARE(rig.dialer->activeConnection().handle, 0u);
        return;
    }
    // The same line, and once it is up the hold is taken again.
    QCOMPARE(rig.dialled().serverAddress, kLineAddress);
    QVERIFY(rig.state.network.ServerRouteApplied);
    rig.pollAt(21500);
    QVERIFY(rig.state.connection.VpnConnected);
    QTRY_VERIFY(watch.holdingSleep());
    QCOMPARE(login1.inhibitors().size(), 2);
    QCOMPARE(login1.heldCount(), 1);
}

void TestSleepHandling::wayOutChanges_data()
{
    QTest::addColumn<bool>("lock");
    QTest::addColumn<bool>("redial");
    QTest::addColumn<QStringList>("interfaces"); // the default route's, change by change
    QTest::addColumn<bool>("dropped");

    QTest::newRow("to another interface, redial on: a drop and the redial")
        << false << true << QStringList{"wlan0"} << true;
    QTest::newRow("to another interface, redial off: a drop")
        << false << false << QStringList{"wlan0"} << true;
    QTest::newRow("the same interface again")
        << false << true << QStringList{"eth0", "eth0"} << false;
    QTest::newRow("no default route any more") << false << true << QStringList{""} << false;
    QTest::newRow("a default route through the tunnel")
        << false << true << QStringList{kTunnel} << false;
    // The lock deleted the default routes: the first one another program puts back is
    // where the way out now is, and one on another interface after it is a change.
    QTest::newRow("locked: a default route put back is no change")
        << true << true << QStringList{"eth0", "", "eth0"} << false;
    QTest::newRow("locked: then one on another interface is a drop")
        << true << true << QStringList{"eth0", "", "wlan0"} << true;
}

void TestSleepHandling::wayOutChanges()
{
    QFETCH(bool, lock);
    QFETCH(bool, redial);
    QFETCH(QStringList, interfaces);
    QFETCH(bool, dropped);

    test::ConnectionRig rig;
    QVERIFY2(rig.start(), qPrintable(rig.backend.error()));
    Prepare(rig, lock, redial);
    platform::SimSleepWatch sleep;
    platform::SimDefaultRouteWatch routes(lock ? QString() : QStringLiteral("eth0"));
    SleepHandling handling(Wiring(rig, &sleep, &routes));
    rig.connect(kHongKong, kLine);
    rig.pollAt(1500);
    QVERIFY(rig.state.connection.VpnConnected);
    QVERIFY(sleep.holdingSleep());
    const quint32 dial = quint32(rig.state.connection.ConnHandle);
    const QString tunnel = rig.dialer->tunnel(dial).interfaceName;
    QVERIFY(!tunnel.isEmpty());
    rig.presenter.clear();

    rig.nowMs = 5000;
    for (const QString& interface : interfaces)
        routes.setDefaultInterface(interface == kTunnel ? tunnel : interface);
    rig.settle();

    QCOMPARE(!rig.state.connection.VpnConnected, dropped);
    QCOMPARE(sleep.holdingSleep(), !dropped);
    QCOMPARE(rig.presenter.balloons.size(), dropped ? 1 : 0);
    // As a drop: no stop report, the lock kept.
    QVERIFY(rig.requests("stopcheck").isEmpty());
    QCOMPARE(rig.state.network.DefaultRoutesRemoved, lock);
    const bool redialled = dropped && redial;
    QCOMPARE(rig.controller->redialCount(), redialled ? 1 : 0);
    if (!dropped)
        QCOMPARE(rig.dialer->activeConnection().handle, dial);
    else if (redialled)
        QCOMPARE(rig.dialled().serverAddress, kLineAddress);
    else
        QCOMPARE(rig.dialer->activeConnection().handle, 0u);
}

QTEST_MAIN(TestSleepHandling)
#include "test_sleephandling.moc"
