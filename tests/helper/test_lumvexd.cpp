/*
 * Runs the network service on a private system bus and checks that routes and resolver file change
 * only as they should and come back afterwards. A test first calls startLab, which builds the lab,
 * the journal folder and the bus and records the routes that machineAsBefore later compares with.
 * Changes then come from a window process, steered over its pipes ("applied" and "closed" come
 * out, "close" goes in), or from direct calls made by this process. The tests end the window or
 * the service in different ways and look at the machine, the journal file and the texts told to
 * the user. cleanup takes everything down again after each data row.
 */
#include "common/language.h"
#include "netlab.h"
#include "platform/service/serviceprotocol.h"
#include "servicelab.h"
#include "skip.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>

using namespace lumvex;
using namespace lumvex::test;
namespace ns = lumvex::netservice;

namespace {

constexpr uint kRoot = 0;
constexpr uint kDaemonUser = 1;
constexpr uint kNobody = 65534;
constexpr int kStepTimeoutMs = 30000;
constexpr int kRestoreDeadlineMs = 10000;
// Kept short because it limits how exact the times reported by msUntilMachineAsBefore are: a
// restore is noticed at the next poll, not when it happens.
constexpr int kPollMs = 5;
// Direct calls share this one name, so cleanup can drop their connection by it before the bus
// goes.
const QString kCallerConnection = QStringLiteral("test-caller");
// Stands for the journal's folder in a command that runs the service's.
const QString kJournalFolder = QStringLiteral("@JOURNAL@");

// polkit rules of the tests: the user "daemon" may, nobody else (defaults: no session, no).
const QByteArray kRules = "polkit.addRule(function(action, subject) {\n"
                          "    if (action.id.indexOf(\"net.lumvex.network.\") == 0 &&\n"
                          "        subject.user == \"daemon\")\n"
                          "        return polkit.Result.YES;\n"
                          "});\n";

// A file that cannot be opened reads as empty, the same as an empty file, so tests that need to
// know whether a file exists ask QFile::exists.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Empty when the variable is not set; initTestCase then looks for /bin/lumvexd, and its check
// stops the run if there is none.
QString BuildDir()
{
    return qEnvironmentVariable("LUMVEX_TEST_BUILD_DIR");
}

// Reads a process's output until `marker` has appeared (true) or it ends or times out.
bool ReadUntil(QProcess& process, const QByteArray& marker, QByteArray* out)
{
    // One deadline for the whole wait: each round gets only the time that is left, so a process
    // that keeps printing cannot stretch it.
    const QDeadlineTimer deadline(kStepTimeoutMs);
    // The search covers all that was collected, so a marker split over two reads is found, and one
    // already in the buffer returns at once without reading.
    while (!out->contains(marker)) {
        const bool more = process.waitForReadyRead(int(deadline.remainingTime()));
        *out += process.readAllStandardOutput();
        // Checked after the read above, so the last output of a process that has just ended still
        // counts.
        if (!more)
            break;
    }
    return out->contains(marker);
}

// Gives the messages shown to the user, without their six-character prefix: "told: abc" becomes
// "abc". Only the line with the prefix is taken, so further lines of a longer message have to be
// looked for in the raw output.
QStringList Told(const QByteArray& out)
{
    QStringList told;
    for (const QByteArray& line : out.split('\n'))
        if (line.startsWith("told: "))
            told << QString::fromUtf8(line.mid(6));
    return told;
}

} // namespace

// lumvexd on a private system bus, changing a namespace's routes and resolver file for
// the window's side (service_client, run as a chosen user) and for direct callers.
class TestLumvexd : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void callers_data();
    void callers();
    void hostileArgumentsAreRefused_data();
    void hostileArgumentsAreRefused();
    void anotherClientWaitsItsTurn();
    void killedWindowIsPutBack();
    void killedServiceIsPutBackAtItsStart();
    void killedServiceThenTheWindowCloses_data();
    void killedServiceThenTheWindowCloses();
    void changeThatCannotBeJournaledIsNotMade();
    void changesOfAVanishedCallerDoNotStay();
    void damagedJournalPutsTheSnapshotBack();
    void restoreNetworkCommand_data();
    void restoreNetworkCommand();
    void serviceEndsWhenIdle();
    void refusedClientDoesNotKeepItAlive();

private:
    // Tests that wait for the service to end by itself pass 1 second in place of the default
    // minute.
    void startLab(bool installed = true, const QByteArray& polkitRules = {},
                  int idleExitSeconds = 60);
    // Starts the window's side as `uid` and waits until it has made its changes.
    void startWindow(uint uid, int language = kEnglish);
    QDBusMessage call(const QString& method, const QList<QVariant>& args);
    bool machineAsBefore() const;
    // Waits until the machine is as before; the milliseconds it took, -1 when it did not.
    qint64 msUntilMachineAsBefore(const QElapsedTimer& since) const;
    QString journalFile() const;
    void killService();

    // Has to be set before startLab, which builds the service's command from it; cleanup empties
    // it so that the next test runs the plain command.
    QStringList m_commandPrefix; // runs the service's command (empty: none)
    // This count and the next run on over all rows of that test, so cleanup leaves them alone.
    int m_defaultKept = 0;       // killedServiceThenTheWindowCloses: rounds that kept it
    int m_killRounds = 0;
    std::unique_ptr<NetLab> m_lab;
    std::unique_ptr<QTemporaryDir> m_journal;
    std::unique_ptr<SystemBus> m_bus;
    std::unique_ptr<QProcess> m_window;
    // What the window printed up to "applied"; the output of its close goes to a buffer of the
    // test's own.
    QByteArray m_windowOut;
    // The routes to come back to. startLab records them, and a test that alters the lab's routes
    // itself must record them again before it starts the window.
    QStringList m_routes4;
    QStringList m_routes6;
};

// QtTest runs this once and runs no test if it fails, so a missing build shows as one failure
// instead of one for each row.
void TestLumvexd::initTestCase()
{
    requireRoot(QStringLiteral("Network service tests"));
    QVERIFY(QFile::exists(BuildDir() + QStringLiteral("/bin/lumvexd")));
}

// Runs after each row, also after a failed or skipped one, so the window and the bus may not exist
// yet. Those who use the bus go first, then the bus, and last the lab and the journal folder that
// the service's command refers to.
void TestLumvexd::cleanup()
{
    if (m_window) {
        m_window->kill();
        m_window->waitForFinished();
        m_window.reset();
    }
    // Old text left here would let the next startWindow find "applied" at once and go on before
    // its own window had done anything.
    m_windowOut.clear();
    m_commandPrefix.clear();
    QDBusConnection::disconnectFromBus(kCallerConnection);
    // The log has to be shown while the bus object still exists.
    if (m_bus)
        m_bus->showLogAfterFailure();
    m_bus.reset();
    m_lab.reset();
    m_journal.reset();
}

// Builds the lab, the journal folder and the bus in this order, because the service's command
// needs the first two.
void TestLumvexd::startLab(bool installed, const QByteArray& polkitRules, int idleExitSeconds)
{
    m_lab = std::make_unique<NetLab>(QStringLiteral("sv"));
    m_journal = std::make_unique<QTemporaryDir>();
    // Recorded before there is a bus, so no change by the service can be in it.
    m_routes4 = m_lab->routes4();
    m_routes6 = m_lab->routes6();
    SystemBus::Options options;
    // Without this the options name no service, which is the "not installed" case. The prefix is
    // copied because replaceInStrings edits the list it is called on; a prefix ending in @JOURNAL@
    // comes out ending in the folder's real path, followed by the service's own command.
    if (installed)
        options.serviceCommand =
            QStringList(m_commandPrefix).replaceInStrings(kJournalFolder, m_journal->path()) +
            LumvexdCommand(*m_lab, m_journal->path(),
                           {QStringLiteral("--idle-exit"), QString::number(idleExitSeconds)});
    options.polkitRules = polkitRules;
    m_bus = std::make_unique<SystemBus>(options);
}

// "applied" comes also when the service refused the changes, so this wait passes for allowed and
// refused users alike; the caller has to look at the machine or at Told to know which it was. The
// client's error output goes straight to the test's own, which keeps it out of m_windowOut.
void TestLumvexd::startWindow(uint uid, int language)
{
    const QStringList command =
        CommandAs(*m_bus, *m_lab, uid, BuildDir() + QStringLiteral("/tests/helper/service_client"),
                  {QString::number(language)});
    m_window = std::make_unique<QProcess>();
    m_window->setProcessEnvironment(m_bus->environment());
    m_window->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_window->start(QStringLiteral("ip"), command);
    QVERIFY2(ReadUntil(*m_window, "applied\n", &m_windowOut), m_windowOut.constData());
}

// Blocks until the answer or the timeout. A refusal comes back as an error message and fails
// nothing here, so tests can compare errorName. When the service is not running, the call starts
// it.
QDBusMessage TestLumvexd::call(const QString& method, const QList<QVariant>& args)
{
    QDBusMessage request =
        QDBusMessage::createMethodCall(ns::kBusName, ns::kObjectPath, ns::kInterface, method);
    request.setArguments(args);
    return m_bus->connect(kCallerConnection).call(request, QDBus::Block, kStepTimeoutMs);
}

// Strict on purpose of comparison: the lists must match in order and text, so a route that
// returned with another metric or protocol counts as changed. The resolver file must match byte
// for byte.
bool TestLumvexd::machineAsBefore() const
{
    return m_lab->routes4() == m_routes4 && m_lab->routes6() == m_routes6 &&
           ReadBytes(m_lab->resolverFile()) == NetLab::kResolverFile;
}

// The deadline counts from this call, but the result counts from `since`, which the caller started
// earlier. If a blocking call took 400 ms and the machine is as before at the first look, the
// result is a little over 400.
qint64 TestLumvexd::msUntilMachineAsBefore(const QElapsedTimer& since) const
{
    const QDeadlineTimer deadline(kRestoreDeadlineMs);
    while (!deadline.hasExpired()) {
        if (machineAsBefore())
            return since.elapsed();
        QTest::qWait(kPollMs);
    }
    return -1;
}

QString TestLumvexd::journalFile() const
{
    return m_journal->filePath(QStringLiteral("network-journal.json"));
}

// SIGKILL cannot be caught, so the service has no chance to undo anything itself; that is what
// leaves a journal behind for the next start.
void TestLumvexd::killService()
{
    const uint pid = m_bus->ownerPid(ns::kBusName);
    // Must come before the kill: a pid of 0 would send the signal to the test's own process group.
    QVERIFY(pid != 0);
    QVERIFY(::kill(pid_t(pid), SIGKILL) == 0);
    // Until the bus has dropped the name, a call could still be sent to the dying process instead
    // of starting a new one.
    QTRY_VERIFY_WITH_TIMEOUT(m_bus->ownerPid(ns::kBusName) == 0, kStepTimeoutMs);
}

void TestLumvexd::callers_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("polkit");
    QTest::addColumn<uint>("uid");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("told"); // empty: the changes were made

    // The texts are compared whole, so a changed wording in the program has to be changed here
    // too.
    const QString notAllowed = QStringLiteral(
        "Network protection is not available: this user is not allowed to change the network "
        "settings.");
    // Without polkit the uid decides: 0 may change the network, 65534 may not. The refused row
    // also runs in Chinese, so it covers the translated text.
    QTest::newRow("no polkit: root may") << true << false << kRoot << kEnglish << QString();
    QTest::newRow("no polkit: others may not")
        << true << false << kNobody << kSimplifiedChinese
        << QStringLiteral("网络保护不可用：当前用户无权更改网络设置。");
    QTest::newRow("polkit allows this user")
        << true << true << kDaemonUser << kEnglish << QString();
    QTest::newRow("polkit does not allow this user")
        << true << true << kNobody << kEnglish << notAllowed;
    QTest::newRow("service not installed")
        << false << false << kRoot << kEnglish
        << QStringLiteral("Network protection is not available: the network service is not "
                          "installed.");
}

void TestLumvexd::callers()
{
    QFETCH(bool, installed);
    QFETCH(bool, polkit);
    QFETCH(uint, uid);
    QFETCH(int, language);
    QFETCH(QString, told);

    startLab(installed, polkit ? kRules : QByteArray());
    // Only known once the bus is up, which is why the skip comes after startLab.
    if (polkit && !m_bus->polkitRunning())
        QSKIP("polkitd cannot run here");
    startWindow(uid, language);

    if (told.isEmpty()) {
        // Locked: no default route, the bypass and lock's host routes, DNS switched.
        const QString routes = m_lab->routes4().join(QLatin1Char('\n'));
        QVERIFY2(!routes.contains(QLatin1String("default")), qPrintable(routes));
        QVERIFY2(routes.contains(QLatin1String("192.0.2.99 via 10.77.0.1 dev veth0 proto static")),
                 qPrintable(routes));
        QVERIFY(m_lab->routes6().join(QLatin1Char('\n')).indexOf(QLatin1String("default")) < 0);
        QVERIFY(ReadBytes(m_lab->resolverFile()).contains("nameserver 8.8.8.8\n"));
        QVERIFY(QFile::exists(journalFile()));
        // The space after the number matters: "for uid 1 " does not match a log line about uid 10.
        QVERIFY(m_bus->log().contains(QStringLiteral("for uid %1 ").arg(uid)));
    } else {
        QVERIFY(machineAsBefore());
        if (installed)
            QVERIFY(m_bus->log().contains(QStringLiteral("to uid %1 ").arg(uid)));
    }
    // Compares the whole list, so a message shown twice fails as much as a missing one.
    QCOMPARE(Told(m_windowOut), told.isEmpty() ? QStringList() : QStringList{told});

    // The window's close puts back what it changed; the user was told only once.
    m_window->write("close\n");
    QByteArray closing;
    QVERIFY(ReadUntil(*m_window, "closed\n", &closing));
    QCOMPARE(Told(closing), QStringList());
    // Checked without waiting: by the time the window says "closed", the service must have put
    // everything back and removed its journal.
    QVERIFY(machineAsBefore());
    QVERIFY(!QFile::exists(journalFile()));
}

void TestLumvexd::hostileArgumentsAreRefused_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("argument"); // named in the error's text

    // The fourth value is the interface's index, and 0 names no interface. Rows that expect
    // another argument's name in the error therefore also check that this argument is looked at
    // before the index.
    const auto route = [](const QString& destination, uint prefix) {
        return QVariantList{destination, prefix, QStringLiteral("10.77.0.1"), 0u, 0u, 3u, 3u, 0u};
    };
    QTest::newRow("a DNS server with a command")
        << ns::kWriteDnsServers
        << QVariantList{QStringLiteral("veth0"), QStringList{QStringLiteral("1.1.1.1; rm")}}
        << ns::kErrorInvalidArgument << "servers";
    // IPv4 prefixes end at 32.
    QTest::newRow("prefix 99") << ns::kCreateRoute << route(QStringLiteral("10.0.0.0"), 99)
                               << ns::kErrorInvalidArgument << "prefixLength";
    QTest::newRow("a path as interface name")
        << ns::kWriteDnsServers
        << QVariantList{QStringLiteral("../../etc/resolv.conf"),
                        QStringList{QStringLiteral("1.1.1.1")}}
        << ns::kErrorInvalidArgument << "adapter";
    // 1 << 20 is 1048576 characters, all digits, so it is the length and not an odd character that
    // stands out.
    QTest::newRow("a huge string")
        << ns::kCreateRoute << route(QString(1 << 20, QLatin1Char('1')), 32)
        << ns::kErrorInvalidArgument << "destination";
    // A well-formed name, so it gets past the check of its form and draws the other error.
    QTest::newRow("an interface that does not exist")
        << ns::kClearDnsServers << QVariantList{QStringLiteral("nosuch0")}
        << ns::kErrorNoSuchInterface << "adapter";
    QTest::newRow("a route made on no interface")
        << ns::kCreateRoute << route(QStringLiteral("10.0.0.0"), 8) << ns::kErrorInvalidArgument
        << "ifIndex";
    QTest::newRow("a route put back on no interface, none journaled")
        << ns::kRestoreRoute << route(QStringLiteral("0.0.0.0"), 0) << ns::kErrorInvalidArgument
        << "ifIndex";
}

void TestLumvexd::hostileArgumentsAreRefused()
{
    QFETCH(QString, method);
    QFETCH(QVariantList, args);
    QFETCH(QString, error);
    QFETCH(QString, argument);

    startLab();
    const QDBusMessage reply = call(method, args);
    QCOMPARE(reply.errorName(), error);
    // The error's text begins with the argument's name and a colon, as in "servers:", which tells
    // a refusal for the right reason from one for another.
    QVERIFY2(reply.errorMessage().startsWith(argument + QLatin1Char(':')),
             qPrintable(reply.errorMessage()));
    QVERIFY(machineAsBefore());
    QVERIFY(!QFile::exists(journalFile()));
    // Still there, and still answering.
    QVERIFY(m_bus->ownerPid(ns::kBusName) != 0);
    // "nothing" means there was no change to undo. The owner check above has to come first, since
    // this call would start a service that had died.
    QCOMPARE(call(ns::kPlayBack, {}).arguments().value(0).toString(), QStringLiteral("nothing"));
}

// The service belongs to one client at a time, not to one user: the window and this process both
// run as root, and the second is still refused.
void TestLumvexd::anotherClientWaitsItsTurn()
{
    startLab();
    startWindow(kRoot);
    const QStringList locked = m_lab->routes4();
    // The interface index is 0, which an idle service refuses as an invalid argument; getting Busy
    // instead shows that the owner is checked first.
    const QDBusMessage reply =
        call(ns::kCreateRoute,
             {QStringLiteral("192.0.2.0"), 24u, QStringLiteral("10.77.0.1"), 0u, 0u, 3u, 3u, 0u});
    QCOMPARE(reply.errorName(), ns::kErrorBusy);
    QCOMPARE(m_lab->routes4(), locked);
}

void TestLumvexd::killedWindowIsPutBack()
{
    startLab();
    startWindow(kRoot);
    // Makes sure there is something to put back; otherwise the wait below would succeed at once
    // and prove nothing.
    QVERIFY(!machineAsBefore());

    QElapsedTimer sinceKill;
    sinceKill.start();
    m_window->kill(); // SIGKILL
    const qint64 ms = msUntilMachineAsBefore(sinceKill);
    QVERIFY2(ms >= 0, qPrintable(m_lab->routes4().join(QLatin1Char('\n'))));
    qInfo("routes and resolver file as before %lld ms after the window was killed", ms);
    // Polled, because the journal may go a moment after the last route is back.
    QTRY_VERIFY(!QFile::exists(journalFile()));
}

void TestLumvexd::killedServiceIsPutBackAtItsStart()
{
    startLab();
    startWindow(kRoot);
    killService();
    QVERIFY(!machineAsBefore()); // nobody has put anything back yet
    QVERIFY(QFile::exists(journalFile()));

    // The next call starts the service again; it plays the journal back first, and the
    // first caller hears of it.
    QElapsedTimer sinceStart;
    sinceStart.start();
    const QDBusMessage reply = call(ns::kPlayBack, {});
    // Includes the start of the service, since the timer began before the call that started it.
    const qint64 ms = msUntilMachineAsBefore(sinceStart);
    QVERIFY2(ms >= 0, qPrintable(m_lab->routes4().join(QLatin1Char('\n'))));
    qInfo("routes and resolver file as before %lld ms after the killed service was restarted", ms);
    QCOMPARE(reply.arguments().value(0).toString(), QStringLiteral("restored"));
    QVERIFY(!QFile::exists(journalFile()));
    // The result is handed out once: the first caller got "restored", the next one finds nothing
    // left to do.
    QCOMPARE(call(ns::kPlayBack, {}).arguments().value(0).toString(), QStringLiteral("nothing"));
}

void TestLumvexd::killedServiceThenTheWindowCloses_data()
{
    QTest::addColumn<int>("killAfterMs");
    // Twelve rows, from 200 to 2290 ms in steps of 190, so the kill falls at different points of
    // what the window does after connecting.
    for (int ms = 200; ms <= 2300; ms += 190)
        QTest::addRow("killed %d ms after the locked connect", ms) << ms;
}

void TestLumvexd::killedServiceThenTheWindowCloses()
{
    QFETCH(int, killAfterMs);
    startLab();
    // A default route as a DHCP client leaves it, unlike any the window would make.
    const QString original =
        QStringLiteral("default via 10.77.0.1 dev veth0 proto dhcp src 10.77.0.2 metric 100");
    m_lab->client().ip({"route", "del", "default"});
    m_lab->client().ip(QStringList{QStringLiteral("route"), QStringLiteral("add")} +
                       original.split(QLatin1Char(' ')));
    // The default route was just replaced, so the routes recorded by startLab no longer describe
    // the state to return to.
    m_routes4 = m_lab->routes4();
    startWindow(kRoot);
    QTest::qWait(killAfterMs);
    killService();

    // The window hears that the service went; its close then leaves the machine as it was
    // before: the default route there once, with its own attributes.
    ++m_killRounds;
    m_window->write("close\n");
    QByteArray closing;
    QVERIFY(ReadUntil(*m_window, "closed\n", &closing));
    // The time is taken from here, after the window has ended.
    QVERIFY(m_window->waitForFinished(kStepTimeoutMs));
    QElapsedTimer sinceClose;
    sinceClose.start();
    const qint64 ms = msUntilMachineAsBefore(sinceClose);
    const QStringList routes = m_lab->routes4();
    // Counted instead of searched for, because a default route put back twice is as wrong as none.
    if (routes.count(original) == 1)
        ++m_defaultKept;
    qInfo("default route kept in %d of %d rounds", m_defaultKept, m_killRounds);
    QVERIFY2(ms >= 0, qPrintable(routes.join(QLatin1Char('\n'))));
    QTRY_VERIFY(!QFile::exists(journalFile()));
}

void TestLumvexd::changeThatCannotBeJournaledIsNotMade()
{
    // The journal's folder on a tiny tmpfs, full, in a mount namespace of the service's own.
    QTemporaryDir tools;
    const QString script = tools.filePath(QStringLiteral("full-journal"));
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The first argument is the folder to fill and the rest is the command to run. A failed mount
    // ends the script, so the service never runs with room to write; cat stops when the tmpfs is
    // full, and exec puts the service in the shell's place.
    file.write("#!/bin/sh\n"
               "dir=\"$1\"; shift\n"
               "mount -t tmpfs -o size=16k lumvex-full \"$dir\" || exit 1\n"
               "cat /dev/zero > \"$dir/fill\" 2>/dev/null\n"
               "exec \"$@\"\n");
    // Closing writes out the buffered text, and Linux may refuse to run a file that is still open
    // for writing.
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // startLab turns this into unshare, the script, the real folder and then the service's
    // command. Private propagation keeps the tmpfs out of the mounts this test sees.
    m_commandPrefix = {QStringLiteral("/usr/bin/unshare"),
                       QStringLiteral("--mount"),
                       QStringLiteral("--propagation"),
                       QStringLiteral("private"),
                       script,
                       kJournalFolder};
    startLab();
    startWindow(kRoot);
    // The service writes its record before it touches the network, so a failed write leaves routes
    // and resolver file alone.
    QVERIFY2(machineAsBefore(), qPrintable(m_lab->routes4().join(QLatin1Char('\n'))));
    const QStringList told = Told(m_windowOut);
    QVERIFY2(!told.isEmpty(), m_windowOut.constData());
    QVERIFY2(told.first().contains(QLatin1String("cannot keep its record of network changes")),
             qPrintable(told.first()));
    // The service's reason follows on the box's next line.
    QVERIFY2(QString::fromUtf8(m_windowOut).contains(QString::fromLocal8Bit(std::strerror(ENOSPC))),
             m_windowOut.constData());
    m_window->write("close\n");
    QByteArray closing;
    QVERIFY(ReadUntil(*m_window, "closed\n", &closing));
    QVERIFY(machineAsBefore());
}

void TestLumvexd::changesOfAVanishedCallerDoNotStay()
{
    startLab(true, {}, 1);
    QString index;
    // Read on the lab's client side, where veth0 is; interface indexes belong to a network
    // namespace.
    m_lab->client().exec({QStringLiteral("cat"), QStringLiteral("/sys/class/net/veth0/ifindex")},
                         &index);
    index = index.trimmed();
    // An empty text would turn into index 0, each route would be refused, and the test would pass
    // without a single change having been made.
    QVERIFY(!index.isEmpty());
    const QString name = QStringLiteral("vanishing-caller");
    {
        // The block ends the life of this connection object before disconnectFromBus; Qt closes a
        // connection only when no copy of it is left.
        QDBusConnection caller = m_bus->connect(name);
        for (int i = 0; i < 200; ++i) {
            QDBusMessage request = QDBusMessage::createMethodCall(ns::kBusName, ns::kObjectPath,
                                                                  ns::kInterface, ns::kCreateRoute);
            request.setArguments({QStringLiteral("10.200.%1.0").arg(i), 24u,
                                  QStringLiteral("10.77.0.1"), index.toUInt(), 0u, 3u, 3u, 0u});
            caller.asyncCall(request);
        }
        // Every call has left once the bus answers one of its own asked after them.
        QVERIFY(caller.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus")));
    }
    QDBusConnection::disconnectFromBus(name);

    // Nothing stays, and with nobody left the service ends after its idle time.
    QTRY_VERIFY_WITH_TIMEOUT(m_bus->ownerPid(ns::kBusName) == 0, kStepTimeoutMs);
    // No wait is needed here: the service has ended, so nothing more can change.
    QVERIFY2(machineAsBefore(), qPrintable(m_lab->routes4().join(QLatin1Char('\n'))));
    QVERIFY(!QFile::exists(journalFile()));
}

void TestLumvexd::damagedJournalPutsTheSnapshotBack()
{
    startLab();
    // Only default routes are compared in this test, since the list of added routes is lost with
    // the journal and the snapshot is what remains.
    const auto defaults = [](const QStringList& routes) {
        return routes.filter(QRegularExpression(QStringLiteral("^default ")));
    };
    startWindow(kRoot); // locked: no default route, DNS switched
    QVERIFY(defaults(m_lab->routes4()).isEmpty());
    QVERIFY(QFile::exists(m_journal->filePath(QStringLiteral("network-snapshot.json"))));
    // The service goes before the window, or it would see the window vanish and undo the changes
    // in the normal way.
    killService();
    m_window->kill();
    m_window->waitForFinished();
    {
        QFile journal(journalFile());
        QVERIFY(journal.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Cut off in the middle of a key, as by an interrupted write, so it does not parse as
        // JSON.
        journal.write("{\"format\": \"lumvex-network-journal\", \"version\": 1, \"addedRo");
    }

    // The journal is set aside; the default routes and the resolver from before the first
    // change come back.
    const QDBusMessage reply = call(ns::kPlayBack, {});
    QCOMPARE(reply.arguments().value(0).toString(), QStringLiteral("damaged"));
    QCOMPARE(reply.arguments().value(1).toStringList(), QStringList());
    QCOMPARE(defaults(m_lab->routes4()), defaults(m_routes4));
    QCOMPARE(defaults(m_lab->routes6()), defaults(m_routes6));
    QCOMPARE(ReadBytes(m_lab->resolverFile()), NetLab::kResolverFile);
    QVERIFY(QFile::exists(m_journal->filePath(QStringLiteral("network-journal.damaged"))));
    // The snapshot is used up by the restore, while the damaged journal is kept under its new
    // name.
    QVERIFY(!QFile::exists(m_journal->filePath(QStringLiteral("network-snapshot.json"))));
}

void TestLumvexd::restoreNetworkCommand_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("killService"); // and the window: a journal is left behind
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("restored");

    QTest::newRow("the window still runs")
        << true << false << 3
        << QStringLiteral("Another running instance owns the network settings; nothing was "
                          "restored.")
        << false;
    QTest::newRow("left by a killed service")
        << true << true << 0
        << QStringLiteral("The network settings left by the last run were restored.") << true;
    // Counts as restored because no window was started and nothing was changed.
    QTest::newRow("service not installed")
        << false << false << 5
        << QStringLiteral("Network protection is not available: the network service is not "
                          "installed.")
        << true;
}

void TestLumvexd::restoreNetworkCommand()
{
    QFETCH(bool, installed);
    QFETCH(bool, killService);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(bool, restored);

    startLab(installed);
    if (installed)
        startWindow(kRoot);
    if (killService) {
        // The column's variable hides the method of the same name, hence the explicit this.
        this->killService();
        m_window->kill();
        m_window->waitForFinished();
    }
    // Started directly and not through CommandAs; the bus's environment is what leads it to the
    // lab's service.
    QProcess command;
    command.setProcessEnvironment(m_bus->environment());
    command.start(BuildDir() + QStringLiteral("/bin/lumvex"),
                  {QStringLiteral("--restore-network")});
    QVERIFY(command.waitForFinished(kStepTimeoutMs));
    // Both streams are joined, so the comparison holds whichever one the message is printed on.
    const QString printed =
        QString::fromUtf8(command.readAllStandardOutput() + command.readAllStandardError())
            .trimmed();
    QCOMPARE(printed, output);
    QCOMPARE(command.exitCode(), exitCode);
    QCOMPARE(machineAsBefore(), restored);
}

void TestLumvexd::serviceEndsWhenIdle()
{
    startLab(true, {}, 1);
    startWindow(kRoot);
    QVERIFY(m_bus->ownerPid(ns::kBusName) != 0);
    m_window->write("close\n");
    // Ends the window's input after "close", so the process finishes by itself and leaves the
    // service without a client.
    m_window->closeWriteChannel();
    QVERIFY(m_window->waitForFinished(kStepTimeoutMs));
    QTRY_VERIFY_WITH_TIMEOUT(m_bus->ownerPid(ns::kBusName) == 0, kStepTimeoutMs);
    QVERIFY(machineAsBefore());
    QVERIFY(!QFile::exists(journalFile()));
}

// A client that polkit refused stays on the bus: the service ends after its idle time
// all the same.
void TestLumvexd::refusedClientDoesNotKeepItAlive()
{
    startLab(true, kRules, 1);
    if (!m_bus->polkitRunning())
        QSKIP("polkitd cannot run here");
    QProcess refused;
    refused.setProcessEnvironment(m_bus->environment());
    refused.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    refused.start(QStringLiteral("ip"),
                  CommandAs(*m_bus, *m_lab, kNobody,
                            BuildDir() + QStringLiteral("/tests/helper/hostile_caller"),
                            {QStringLiteral("1"), QStringLiteral("6"), QStringLiteral("0"),
                             QStringLiteral("0")}));
    QByteArray out;
    // Waits for the sixth answer; the next check wants all six to be refusals.
    QVERIFY2(ReadUntil(refused, "answered 6\n", &out), out.constData());
    QVERIFY2(out.contains("reply net.lumvex.Network1.Error.NotAuthorized 6\n"), out.constData());
    QTRY_VERIFY_WITH_TIMEOUT(m_bus->ownerPid(ns::kBusName) == 0, kStepTimeoutMs);
    // Without this the test could pass merely because the client had gone and left the service
    // idle.
    QCOMPARE(refused.state(), QProcess::Running); // still on the bus
    refused.kill();
    refused.waitForFinished();
    QVERIFY(machineAsBefore());
}

QTEST_GUILESS_MAIN(TestLumvexd)
#include "test_lumvexd.moc"
