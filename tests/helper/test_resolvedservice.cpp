// lumvexd with systemd-resolved as its DNS backend: the service on the same private system
// bus as a real resolved (see ResolvedMachine), chosen by the resolver file it is given (a
// link to resolved's stub). Whatever way the service ends a window's change - the window
// goes, the window asks for playback, the service is killed and starts again - the
// tunnel's link is reverted and names go to the local network's server again.

#include "platform/service/serviceprotocol.h"
#include "resolvedmachine.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace lumvex;
using namespace lumvex::test;
namespace ns = lumvex::netservice;

namespace {

using M = ResolvedMachine;
constexpr int kStartTimeoutMs = 10000;
constexpr int kStepTimeoutMs = 10000;
// The test process plays the window through the connection of this name; dropping the connection
// is how the window "goes".
const char kWindow[] = "resolvedservice-window";

QString buildDir()
{
    return qEnvironmentVariable("LUMVEX_TEST_BUILD_DIR", QStringLiteral(LUMVEX_BUILD_DIR));
}

} // namespace

// One machine with its resolved serves all tests, while the service is started anew for each row.
// The test itself is the service's client, so its calls must go through call(), which keeps them
// on the window's connection.
class TestResolvedService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void endsOfTheWindowsChange_data();
    void endsOfTheWindowsChange();
    void plainResolverFileBesideARunningResolved();

private:
    void startService(const QString& resolvConf = {});
    void stopService();
    QDBusMessage call(const QString& method, const QVariantList& arguments);
    bool tunnelAsBefore();

    std::unique_ptr<ResolvedMachine> m_machine;
    // Shared by all starts of the service, which is how a new one finds what a killed one left
    // behind.
    QTemporaryDir m_journal;
    QTemporaryDir m_run;
    QProcess m_service;
};

void TestResolvedService::initTestCase()
{
    QVERIFY(QFile::exists(buildDir() + QStringLiteral("/bin/lumvexd")));
    m_machine = std::make_unique<ResolvedMachine>(
        QStringList{QStringLiteral(LUMVEX_SOURCE_DIR "/packaging/net.lumvex.Network1.conf")});
}

void TestResolvedService::cleanupTestCase()
{
    if (m_machine && QTest::currentTestFailed())
        qInfo().noquote() << "resolved's and the service's log:\n"
                          << m_machine->resolved().log() << m_service.readAll();
    // The service goes before the machine, whose bus and network namespace it runs in.
    stopService();
    m_machine.reset();
}

void TestResolvedService::init()
{
    QVERIFY(m_machine);
    startService();
    // Reset after the start, so lookups made while the service came up are not counted.
    m_machine->resetCounts();
}

// The window's connection goes first, then the service, and only then are the links reset, so no
// running service can act on them any more. The log is read before the next start of the process
// discards it.
void TestResolvedService::cleanup()
{
    QDBusConnection::disconnectFromBus(QString::fromLatin1(kWindow));
    if (QTest::currentTestFailed())
        qInfo().noquote() << "service log:\n" << m_service.readAll();
    stopService();
    m_machine->resetLinks();
}

// Runs lumvexd by hand in the machine's network namespace, with the private bus given as the
// system bus. Without an argument it gets the link to resolved's stub, which makes it choose
// resolved; a plain file makes it change that file. /bin/true in place of modprobe succeeds
// without loading a module.
void TestResolvedService::startService(const QString& resolvConf)
{
    // A QProcess cannot be started while it runs, and init has already started one when a test
    // calls this again.
    stopService();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_machine->resolved().address());
    m_service.setProcessEnvironment(env);
    m_service.setProcessChannelMode(QProcess::MergedChannels);
    m_service.start(QStringLiteral("ip"),
                    {QStringLiteral("netns"), QStringLiteral("exec"), m_machine->machine().name(),
                     buildDir() + QStringLiteral("/bin/lumvexd"), QStringLiteral("--journal-dir"),
                     m_journal.path(), QStringLiteral("--resolv-conf"),
                     resolvConf.isEmpty() ? m_machine->stubLink() : resolvConf,
                     QStringLiteral("--modprobe"), QStringLiteral("/bin/true"),
                     QStringLiteral("--run-dir"), m_run.filePath(QStringLiteral("run")),
                     QStringLiteral("--ppp-pid-dir"), m_run.path()});
    // A call sent before the service owns its name could find nobody there.
    const QDBusConnection bus = m_machine->resolved().bus();
    QTRY_VERIFY_WITH_TIMEOUT(bus.interface()->isServiceRegistered(ns::kBusName).value(),
                             kStartTimeoutMs);
}

void TestResolvedService::stopService()
{
    if (m_service.state() == QProcess::NotRunning)
        return;
    // SIGKILL, so the service undoes nothing on its way out; rows that restart it rely on that.
    m_service.kill();
    m_service.waitForFinished();
}

// connectToBus returns the open connection when the name is already in use, so calls in a row come
// from one client. After disconnectFromBus the next call opens a new one.
QDBusMessage TestResolvedService::call(const QString& method, const QVariantList& arguments)
{
    QDBusMessage request =
        QDBusMessage::createMethodCall(ns::kBusName, ns::kObjectPath, ns::kInterface, method);
    request.setArguments(arguments);
    return QDBusConnection::connectToBus(m_machine->resolved().address(),
                                         QString::fromLatin1(kWindow))
        .call(request, QDBus::Block, kStepTimeoutMs);
}

// Asks resolved itself for the tunnel's link and compares servers, domains and default-route
// setting with those recorded by the machine.
bool TestResolvedService::tunnelAsBefore()
{
    const platform::ResolvedLinkSettings now = m_machine->link(M::kTunnel);
    return now.servers == m_machine->tunnelBefore.servers &&
           now.domains == m_machine->tunnelBefore.domains &&
           now.defaultRoute == m_machine->tunnelBefore.defaultRoute;
}

void TestResolvedService::endsOfTheWindowsChange_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("the window goes") << "window gone";
    QTest::newRow("the window asks for playback (--restore-network)") << "playback";
    QTest::newRow("the service is killed and started again") << "service killed";
}

void TestResolvedService::endsOfTheWindowsChange()
{
    QFETCH(QString, end);
    ResolvedMachine& m = *m_machine;
    const QDBusMessage written =
        call(ns::kWriteDnsServers, {M::kTunnel, QStringList{M::kTunnelServer}});
    // Success takes both a normal reply and a first value of true.
    QVERIFY2(written.type() == QDBusMessage::ReplyMessage && written.arguments().value(0).toBool(),
             qPrintable(written.errorMessage()));
    // The domain "." sends lookups of all names to this link's server.
    QCOMPARE(m.link(M::kTunnel).domains.value(0).name, QStringLiteral("."));
    // Each name is new to resolved, so no answer can come from its cache. The row's name is made
    // fit for DNS: "the window goes" gives name0.the-window-goes.lab, and brackets are dropped.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(m.lookup(QStringLiteral("name%1.%2.lab")
                              .arg(i)
                              .arg(QTest::currentDataTag())
                              .replace(QLatin1Char(' '), QLatin1Char('-'))
                              .remove(QLatin1Char('('))
                              .remove(QLatin1Char(')'))),
                 M::kTunnelAnswer);
    // Not one of the names may have reached the local network's server.
    QCOMPARE(m.localQueries(), 0);

    if (end == QLatin1String("window gone")) {
        QDBusConnection::disconnectFromBus(QString::fromLatin1(kWindow));
    } else if (end == QLatin1String("playback")) {
        const QDBusMessage played = call(ns::kPlayBack, {});
        QVERIFY2(played.type() == QDBusMessage::ReplyMessage, qPrintable(played.errorMessage()));
    } else {
        stopService(); // SIGKILL: nothing of its own is put back
        // Shows that the kill left the change in place, so what follows is the work of the newly
        // started service.
        QVERIFY(!tunnelAsBefore());
        startService();
    }
    // Polled, since the service may learn of a vanished client only after the disconnect here has
    // returned.
    QTRY_VERIFY_WITH_TIMEOUT(tunnelAsBefore(), kStepTimeoutMs);
    QCOMPARE(m.link(M::kLocal).servers, m.localBefore.servers);
    m.resetCounts();
    QCOMPARE(m.lookup(QStringLiteral("after.lab")), M::kLocalAnswer);
    QCOMPARE(m.tunnelDns().queries(), 0);
}

void TestResolvedService::plainResolverFileBesideARunningResolved()
{
    // resolved runs, but the machine's resolver file is a plain file (a network manager's):
    // that file is what programs read, so that is what the service changes, and holds.
    const QString path = m_journal.filePath(QStringLiteral("resolv.conf"));
    const QByteArray original = "# Generated by NetworkManager\nnameserver 10.71.1.2\n";
    const auto write = [](const QString& file, const QByteArray& bytes) {
        QFile f(file);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    };
    const auto read = [](const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Has to exist before the service starts, because the kind of file decides what the service
    // changes.
    QVERIFY(write(path, original));
    startService(path);
    const QDBusMessage written =
        call(ns::kWriteDnsServers, {M::kTunnel, QStringList{M::kTunnelServer}});
    QVERIFY2(written.type() == QDBusMessage::ReplyMessage && written.arguments().value(0).toBool(),
             qPrintable(written.errorMessage()));
    // Kept to compare with later, when the service must write the same bytes again.
    const QByteArray ours = read(path);
    QVERIFY2(ours.contains("nameserver " + M::kTunnelServer.toLatin1()), ours.constData());
    QVERIFY(tunnelAsBefore()); // resolved's links are not this backend's

    // The network manager writes its file again (a new file renamed over it): the service
    // writes its own back.
    const QString fresh = path + QStringLiteral(".new");
    // Written in full under another name first, so the file that appears at the path is complete.
    QVERIFY(write(fresh, original));
    // QFile::rename does not replace an existing file, so the old one has to go first; one that is
    // already gone is fine.
    QVERIFY(QFile::remove(path) || !QFile::exists(path));
    QVERIFY(QFile::rename(fresh, path));
    QTRY_COMPARE_WITH_TIMEOUT(read(path), ours, kStepTimeoutMs);

    // The window goes: the file as it was before.
    QDBusConnection::disconnectFromBus(QString::fromLatin1(kWindow));
    // The service must return the bytes it found at its start, not its own version of the file.
    QTRY_COMPARE_WITH_TIMEOUT(read(path), original, kStepTimeoutMs);
}

QTEST_GUILESS_MAIN(TestResolvedService)
#include "test_resolvedservice.moc"
