// SIGTERM, SIGINT and SIGHUP close the program as its close box does: the network goes
// back, the dial is hung up and the event loop ends with 0; in the program itself as in
// the demo program waiting at its login.
#include "app/application.h"
#include "app/mainwindow.h"
#include "app/shutdowncontroller.h"
#include "demoplatform.h"
#include "loginrig.h"
#include "platform/linux/signalterminationrequests.h"
#include "platform/sim/simdialer.h"
#include "platform/sim/simdnsconfig.h"
#include "platform/sim/simnetwork.h"
#include "skip.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>

using namespace lumvex;

namespace {

// How long a close may take before the test gives up on it.
constexpr int kCloseDeadlineMs = 20000;
// Differs from the 0 that app.exec() has to return, so a close that does not finish shows up as a
// failed comparison instead of a test that hangs.
constexpr int kGaveUpExitCode = 99;

void AddSignalRows()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

// Turns the rows into text in the order given, so two snapshots compare with == and a failed
// comparison prints readable routes. A table restored in another order counts as different.
QStringList Describe(const QList<platform::RouteRow>& rows)
{
    QStringList out;
    for (const platform::RouteRow& row : rows)
        out.append(platform::DescribeRoute(row));
    return out;
}

} // namespace

class TestTerminationSignals : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void connectedProgramRestoresAndEnds_data() { AddSignalRows(); }
    void connectedProgramRestoresAndEnds();
    void demoEndsCleanly_data() { AddSignalRows(); }
    void demoEndsCleanly();
};

void TestTerminationSignals::connectedProgramRestoresAndEnds()
{
    QFETCH(int, signalNumber);

    test::LoginRig rig; // for its back end
    QVERIFY2(rig.startBackend(), qPrintable(rig.error()));
    QString error;
    std::optional<DemoPlatform> demo = MakeDemoPlatform(&error);
    QVERIFY2(demo, qPrintable(error));
    // These references are taken before the services are moved into the application, because the
    // test goes on reading the simulated network, DNS and dialer after that.
    PlatformServices& platform = demo->services;
    platform::SimNetwork& network = *demo->network;
    platform::SimDnsConfig& machineDns = *demo->dns;
    platform::SimDialer& dials = *demo->dialer;
    auto signals = std::make_unique<platform::linux_impl::SignalTerminationRequests>();
    // Checked while the test still holds the pointer. Without working handlers the signals raised
    // below would take their default action and kill the test process.
    QVERIFY(signals->active());
    platform.terminationRequests = std::move(signals);
    // Both snapshots are taken before anything connects; the checks after the close compare
    // against them.
    const QStringList routesBefore = Describe(network.rows());
    const QString dnsBefore = machineDns.adapter(QStringLiteral("eth0")).staticServers;

    Application app(std::move(platform), rig.hosts(), ClientUrls::FromBuildConfig(),
                    std::make_unique<test::PresenterRecorder>());
    // Arranged before start(), since the login window is modal and a line after start() would come
    // too late to fill it in.
    test::LoginRig::logInOnNextModal();
    QVERIFY(app.start());
    MainWindow& w = *app.mainWindow();
    w.show();
    // Keeps the event loop running until a line is listed. In an empty box findText() below would
    // return -1, and setting that index selects nothing.
    QTRY_VERIFY(w.lineSelector->count() > 0);
    app.state().options.DnsServers = QStringLiteral("8.8.8.8");
    w.localLockCheck->setChecked(true);
    w.pptpModeButton->setChecked(true);
    w.lineSelector->setCurrentIndex(w.lineSelector->findText(QStringLiteral("香港01")));
    w.connectButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(app.state().connection.VpnConnected, 10000);
    // Connecting must have changed both routes and DNS; otherwise the comparisons after the close
    // would pass without anything having been restored.
    QVERIFY(Describe(network.rows()) != routesBefore);
    QVERIFY(machineDns.adapter(QStringLiteral("eth0")).staticServers != dnsBefore);

    QSignalSpy finished(&app.shutdown(), &ShutdownController::closeFinished);
    // Twice: the close runs once.
    QTimer::singleShot(0, [signalNumber] {
        ::raise(signalNumber);
        ::raise(signalNumber);
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    // Fires inside the same event loop that the close should end, so exec() returns 99 if 20000 ms
    // pass first.
    QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(kGaveUpExitCode); });
    deadline.start(kCloseDeadlineMs);

    QCOMPARE(app.exec(), 0);

    // Two signals were raised, so a count of 2 would mean that the second one had started another
    // close.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(Describe(network.rows()), routesBefore);
    QCOMPARE(machineDns.adapter(QStringLiteral("eth0")).staticServers, dnsBefore);
    QCOMPARE(dials.activeConnection().handle, 0u);
    QVERIFY(!app.state().connection.VpnConnected);
    QVERIFY(!w.isVisible());
}

// The demo program itself, waiting at its login window: the signal ends it with exit
// code 0 instead of killing it.
void TestTerminationSignals::demoEndsCleanly()
{
    QFETCH(int, signalNumber);

    // If the variable is unset the path becomes /bin/lumvex-demo, which then fails the existence
    // check like any other missing build.
    const QString demo = qEnvironmentVariable("LUMVEX_TEST_BUILD_DIR") + "/bin/lumvex-demo";
    if (!QFile::exists(demo))
        test::skipTest(demo + QStringLiteral(" is missing (build the lumvex-demo target)"));
    // Declared before the process, so the folder is removed after the QProcess is destroyed. It
    // keeps the demo away from the settings of the user who runs the test.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.remove(QStringLiteral("DISPLAY"));
    process.setProcessEnvironment(env);
    process.start(demo, {});
    QVERIFY(process.waitForStarted());
    // Its first line comes once the signals are taken.
    QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine() || process.state() != QProcess::Running,
                             kCloseDeadlineMs);
    // The wait above also ends when the demo dies early; the line is then missing and its error
    // output is shown. This check must stay ahead of the kill: processId() is 0 for an ended
    // process, and kill() with 0 signals the caller's whole process group.
    QVERIFY2(process.readLine().startsWith("lumvex-demo: demo back end on"),
             qPrintable(QString::fromUtf8(process.readAllStandardError())));

    ::kill(static_cast<pid_t>(process.processId()), signalNumber);

    // The demo is killed and waited for before QFAIL, because QFAIL returns from the function and
    // the process would still be running.
    if (!process.waitForFinished(kCloseDeadlineMs)) {
        process.kill();
        process.waitForFinished();
        QFAIL("the demo did not end after the signal");
    }
    // A process killed by the signal itself reports CrashExit, and its exit code means something
    // only after a normal exit, so the status is compared first.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

QTEST_MAIN(TestTerminationSignals)
#include "test_terminationsignals.moc"
