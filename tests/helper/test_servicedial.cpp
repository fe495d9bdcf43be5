// lumvexd dialling for its clients on a private system bus, with the stand-in pppd put in
// place of pppd through the service's own command line, against a namespace's kernel;
// with LUMVEX_REAL_STACK=1, with the real pppd and pptp against real servers (DialLab).
#include "busmonitor.h"
#include "dialnewsrecorder.h"
#include "netconfig/journalchange.h"
#include "platform/dialer.h"
#include "platform/dialerrors.h"
#include "platform/linux/dialfiles.h"
#include "platform/service/serviceprotocol.h"
#include "servicelab.h"
#include "skip.h"

#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <limits>
#include <memory>

using namespace lumvex;
using namespace lumvex::test;
namespace ns = lumvex::netservice;

namespace {

// Checks that dials made through the service reach the right caller and leave the machine as it
// was, whoever ends them. Each test first builds a fresh lab with startLab, which notes the routes
// and the resolver file. It then acts either through startWindow, a separate client process
// steered by lines on its standard input and read back as prefixed lines on its output, or through
// call, which speaks to the service directly from the test. nothingLeft compares the machine with
// the noted state, and failures prints the same facts when a check fails. cleanup takes the window
// down before the lab it runs in.
constexpr uint kRoot = 0;
// Has to be the number of the user that kRules names as "daemon", since the window is started by
// number and the rule matches by name.
constexpr uint kDaemonUser = 1;
constexpr uint kNobody = 65534;
constexpr int kStepTimeoutMs = 30000;
// Counts from the moment a window or service is gone until nothingLeft holds. It is separate from
// the longer limit for a single step.
constexpr int kRestoreDeadlineMs = 10000;
// Kept short because the killed-window test reports the measured time, and a coarse poll would be
// added to it.
constexpr int kPollMs = 2;
constexpr int kOverhearMs = 200;
// Longer than several of the window's dial polls (1 s) and traffic ticks (4 s).
constexpr int kWatchMs = 10000;
const QString kCallerConnection = QStringLiteral("dial-test-caller");
// The backslash stands before a letter, so a reader of pppd's files that handles escapes would
// change the name unless it was quoted properly.
const QString kUser = QStringLiteral("quintelo03\\abc");
// Blanks, both kinds of quote, a backslash, a hash, non-ASCII letters and a trailing blank: each
// is lost or misread if the password is written to an option or secrets file without quoting.
const QString kPassword = QStringLiteral("p a\"s's \\b #h 密码 ");
const QString kNotAllowed = QStringLiteral(
    "Network protection is not available: this user is not allowed to change the network "
    "settings.");

// The user "daemon" may use the service, nobody else.
const QByteArray kRules = "polkit.addRule(function(action, subject) {\n"
                          "    if (action.id.indexOf(\"net.lumvex.network.\") == 0 &&\n"
                          "        subject.user == \"daemon\")\n"
                          "        return polkit.Result.YES;\n"
                          "});\n";

QString BuildDir()
{
    return qEnvironmentVariable("LUMVEX_TEST_BUILD_DIR");
}

// Appends to `out` until one of the markers is in it. The search covers all of `out`, not just new
// output, so a marker left from an earlier command ends the wait at once; callers clear the buffer
// before they wait for a word seen before.
bool ReadUntil(QProcess& process, const QList<QByteArray>& markers, QByteArray* out)
{
    // One deadline for the whole wait: output that trickles in without a marker does not extend
    // it.
    const QDeadlineTimer deadline(kStepTimeoutMs);
    const auto found = [&] {
        for (const QByteArray& m : markers)
            if (out->contains(m))
                return true;
        return false;
    };
    while (!found()) {
        // False on a timeout or when the process has ended. The output is still collected once
        // more before the loop stops, so a last line written just before the exit counts.
        const bool more = process.waitForReadyRead(int(deadline.remainingTime()));
        *out += process.readAllStandardOutput();
        if (!more)
            break;
    }
    return found();
}

// Gives the rest of each line that begins with the prefix: "started 0 5" with the prefix "started
// " yields "0 5". Without a match the list is empty, and callers take value(0), which is then an
// empty string instead of a crash.
QStringList LinesStarting(const QByteArray& out, const QByteArray& prefix)
{
    QStringList lines;
    for (const QByteArray& line : out.split('\n'))
        if (line.startsWith(prefix))
            lines << QString::fromUtf8(line.mid(prefix.size()));
    return lines;
}

} // namespace

class TestServiceDial : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void callers_data();
    void callers();
    void hostileArgumentsAreRefused_data();
    void hostileArgumentsAreRefused();
    void untrustedServerStartsNothing_data();
    void untrustedServerStartsNothing();
    void anotherClientsDialIsNotItsToTouch();
    void newsArePushedNotPolled();
    void forgedNewsAreIgnored();
    void killedWindowsDialIsHungUp_data();
    void killedWindowsDialIsHungUp();
    void stoppedServiceHangsUp();
    void killedServiceTakesItsDialAlong_data();
    void killedServiceTakesItsDialAlong();
    void l2tpReadiness_data();
    void l2tpReadiness();

private:
    // Must come before startWindow and call, which both use the lab. Empty rules mean a lab
    // without polkit rules, where the tests expect root alone to be let in.
    void startLab(const QByteArray& polkitRules = {},
                  const QString& xl2tpd = QStringLiteral("/usr/sbin/xl2tpd"));
    // Starts the window's side as `uid` and waits until its dial connected or failed.
    void startWindow(uint uid, const QString& server = NetLab::kServer,
                     const QList<QByteArray>& until = {"connected ", "failed "});
    QDBusMessage call(const QString& method, const QList<QVariant>& args);
    // Needs the routes and resolver file noted by startLab. While m_interface is empty, the tunnel
    // check is left out.
    bool nothingLeft() const;
    QString failures() const;

    std::unique_ptr<ServiceLab> m_lab;
    std::unique_ptr<QProcess> m_window;
    // Everything the window has printed since the last clear; the checks pick their lines from it
    // by prefix.
    QByteArray m_windowOut;
    QStringList m_routes;
    QByteArray m_resolver; // the lab's resolver file as the test found it
    // Stays empty when the dial failed or was not waited for, so tests that need a tunnel check it
    // first.
    QString m_interface;   // of the window's dial once connected
};

void TestServiceDial::initTestCase()
{
    requireRoot(QStringLiteral("Dialling through the network service"));
    requireTunnelDevice(QStringLiteral("Dialling through the network service"));
    QVERIFY(QFile::exists(BuildDir() + QStringLiteral("/bin/lumvexd")));
}

// Runs after each data row, also after a failed one, so a test may return early at any check and
// still leave nothing for the next.
void TestServiceDial::cleanup()
{
    if (m_window) {
        // SIGKILL on Linux, so a window that hangs cannot hold up the clean-up; the wait reaps it
        // before the lab goes.
        m_window->kill();
        m_window->waitForFinished();
        m_window.reset();
    }
    m_windowOut.clear();
    QDBusConnection::disconnectFromBus(kCallerConnection);
    // The lab can be missing when a test was skipped or failed before startLab. The log has to be
    // shown while the bus still exists.
    if (m_lab)
        m_lab->bus().showLogAfterFailure();
    m_lab.reset();
    m_interface.clear();
}

void TestServiceDial::startLab(const QByteArray& polkitRules, const QString& xl2tpd)
{
    ServiceLab::Options options;
    options.polkitRules = polkitRules;
    options.xl2tpd = xl2tpd;
    m_lab = std::make_unique<ServiceLab>(QStringLiteral("sd"), options);
    // The account must be known before the first dial, as the window logs in with exactly this
    // user and password.
    m_lab->dial().addAccount(kUser, kPassword);
    // Taken before anything is dialled: this is the state that nothingLeft later demands,
    // including the order of the routes.
    m_routes = m_lab->net().routes4();
    m_resolver = m_lab->net().snapshot().resolver;
}

// Returns on "failed " as well as on "connected ", so a refused dial does not wait for the
// timeout. A failed check in here leaves only this function, not the calling test, which therefore
// checks m_interface or the printed lines itself.
void TestServiceDial::startWindow(uint uid, const QString& server, const QList<QByteArray>& until)
{
    m_window = std::make_unique<QProcess>();
    m_window->setProcessEnvironment(m_lab->bus().environment());
    m_window->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_window->start(QStringLiteral("ip"),
                    m_lab->commandAs(uid, BuildDir() + QStringLiteral("/tests/helper/dial_client"),
                                     {server, kUser}));
    // The password goes in over standard input; the command line, which other users can read,
    // carries just the server and the user name.
    m_window->write(kPassword.toUtf8() + '\n');
    QVERIFY2(ReadUntil(*m_window, until, &m_windowOut), m_windowOut.constData());
    m_interface = LinesStarting(m_windowOut, "connected ").value(0);
}

// Blocks until the reply, an error or the timeout. Errors come back as a message and do not fail
// the test, since several tests expect one. No event loop runs meanwhile, so signals wait until
// the test next runs one.
QDBusMessage TestServiceDial::call(const QString& method, const QList<QVariant>& args)
{
    QDBusMessage request =
        QDBusMessage::createMethodCall(ns::kBusName, ns::kObjectPath, ns::kInterface, method);
    request.setArguments(args);
    return m_lab->bus().connect(kCallerConnection).call(request, QDBus::Block, kStepTimeoutMs);
}

// No pppd runs, no tunnel interface, no route, no file of the dial and no journal are
// left, and the resolver file is back: the machine is as the test found it.
bool TestServiceDial::nothingLeft() const
{
    // Asked first because a running program alone settles the answer, and the polling loops call
    // this often.
    if (!m_lab->dial().runningPrograms().isEmpty())
        return false;
    return (m_interface.isEmpty() || !m_lab->dial().hasInterface(m_interface)) &&
           m_lab->net().routes4() == m_routes && m_lab->dial().leftoverFiles().isEmpty() &&
           !QFile::exists(m_lab->journalFile()) && m_lab->net().snapshot().resolver == m_resolver;
}

QString TestServiceDial::failures() const
{
    const QStringList running = m_lab->dial().runningPrograms();
    const bool tunnel = !m_interface.isEmpty() && m_lab->dial().hasInterface(m_interface);
    return QStringLiteral("routes:\n%1\nfiles: %2\npppd running: %3\ntunnel left: %4\n"
                          "journal left: %5\nresolver file:\n%6\nwindow: %7")
        .arg(m_lab->net().routes4().join(QLatin1Char('\n')),
             m_lab->dial().leftoverFiles().join(QLatin1Char(' ')), running.join(QLatin1Char(' ')),
             tunnel ? m_interface : QStringLiteral("no"),
             QFile::exists(m_lab->journalFile()) ? QStringLiteral("yes") : QStringLiteral("no"),
             QString::fromUtf8(m_lab->net().snapshot().resolver), QString::fromUtf8(m_windowOut));
}

void TestServiceDial::callers_data()
{
    QTest::addColumn<bool>("polkit");
    QTest::addColumn<uint>("uid");
    QTest::addColumn<bool>("allowed");

    // Each policy is tried with one user it lets in and one it refuses, so neither a service that
    // admits everybody nor one that admits nobody can pass.
    QTest::newRow("no polkit: root may") << false << kRoot << true;
    QTest::newRow("no polkit: others may not") << false << kNobody << false;
    QTest::newRow("polkit allows this user") << true << kDaemonUser << true;
    QTest::newRow("polkit does not allow this user") << true << kNobody << false;
}

void TestServiceDial::callers()
{
    QFETCH(bool, polkit);
    QFETCH(uint, uid);
    QFETCH(bool, allowed);

    startLab(polkit ? kRules : QByteArray());
    // Skips just the rows that need polkit; the two rows without it still run.
    if (polkit && !m_lab->bus().polkitRunning())
        QSKIP("polkitd cannot run here");
    startWindow(uid);

    if (!allowed) {
        QCOMPARE(LinesStarting(m_windowOut, "told: "), QStringList{kNotAllowed});
        // A "started " line holds the error code and then the dial's handle. Handle 0 means that
        // no dial exists.
        QCOMPARE(LinesStarting(m_windowOut, "started "),
                 QStringList{QStringLiteral("%1 0").arg(platform::kDialErrorNotAllowed)});
        QVERIFY(m_lab->dial().records().isEmpty()); // no pppd ran
        QVERIFY2(nothingLeft(), qPrintable(failures()));
        // The blank after the number matters: without it, uid 1 would also match a log line about
        // uid 10.
        QVERIFY(m_lab->bus().log().contains(QStringLiteral("to uid %1 ").arg(uid)));
        return;
    }
    QVERIFY2(!m_interface.isEmpty(), m_windowOut.constData());
    QCOMPARE(LinesStarting(m_windowOut, "told: "), QStringList());

    // The tunnel carries the machine's traffic, the server stays outside; the routes are
    // in the service's journal.
    const QStringList routes = m_lab->net().routes4();
    const QString dev = QStringLiteral(" dev ") + m_interface;
    QVERIFY2(
        routes.filter(QRegularExpression(QStringLiteral("^0\\.0\\.0\\.0/1\\b.*") + dev)).size() ==
            1,
        qPrintable(failures()));
    QVERIFY2(
        routes.filter(QRegularExpression(QStringLiteral("^128\\.0\\.0\\.0/1\\b.*") + dev)).size() ==
            1,
        qPrintable(failures()));
    // Without this route to the server itself, the tunnel's own packets would be sent into the
    // tunnel.
    QVERIFY2(routes.contains(
                 QStringLiteral("203.0.113.10 via 10.77.0.1 dev veth0 proto static metric 17")),
             qPrintable(failures()));
    QFile journal(m_lab->journalFile());
    QVERIFY(journal.open(QIODevice::ReadOnly));
    const auto recorded = ParseJournalFile(journal.readAll());
    QVERIFY(recorded);
    // The two halves and the route to the server: three entries, and nothing recorded beyond them.
    QCOMPARE(recorded->record.added.size(), 3);

    // pppd got the user and the password intact; the password is in no log.
    const QJsonObject record = m_lab->dial().records().value(0);
    QCOMPARE(record.value(QStringLiteral("user")).toString(), kUser);
    QCOMPARE(record.value(QStringLiteral("password")).toString(), kPassword);
    // Trimmed, so that a log that drops the trailing blank of the password is still caught.
    QVERIFY(!m_lab->bus().log().contains(kPassword.trimmed()));
    QVERIFY(m_lab->bus().log().contains(QStringLiteral("for uid %1 ").arg(uid)));
    // The user name is on no command line (ps shows those to everyone) and in no log.
    const QString arguments =
        record.value(QStringLiteral("arguments")).toVariant().toStringList().join(QLatin1Char(' '));
    QVERIFY2(!arguments.contains(kUser), qPrintable(arguments));
    QVERIFY2(!m_lab->bus().log().contains(kUser), qPrintable(m_lab->bus().log()));

    QVERIFY(m_lab->net().ping(QStringLiteral("198.18.7.7"))); // beyond the tunnel only
    // Both commands go out in one write, so "hung up " is waited for and the counters line is
    // expected before it.
    m_windowOut.clear();
    m_window->write("counters\nhangup\n");
    QVERIFY(ReadUntil(*m_window, {"hung up "}, &m_windowOut));
    // An error code, then the two traffic figures. Both must have grown, so a ping that went out
    // without an answer would not be enough.
    const QStringList counters = LinesStarting(m_windowOut, "counters ").value(0).split(' ');
    QCOMPARE(counters.value(0), QStringLiteral("0"));
    QVERIFY2(counters.value(1).toUInt() >= 84 && counters.value(2).toUInt() >= 84,
             m_windowOut.constData());
    QCOMPARE(LinesStarting(m_windowOut, "hung up "), QStringList{QStringLiteral("0")});
    QVERIFY2(nothingLeft(), qPrintable(failures()));
}

void TestServiceDial::hostileArgumentsAreRefused_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("argument"); // named in the error's text

    // Fills in the arguments of a dial in the order the service takes them. `device` is a uint and
    // the last value is 1u because D-Bus derives the signature from the type; a plain int would be
    // refused for its type before the value is looked at.
    const auto entry = [](const QString& name, const QString& server, uint device,
                          const QString& user, const QByteArray& password) {
        return QVariantList{name, server, device, user, password, 1u};
    };
    const QByteArray password = kPassword.toUtf8();
    QTest::newRow("an oversized password")
        << ns::kDial << entry("e", NetLab::kServer, 1, kUser, password + QByteArray(256, 'x'))
        << "password";
    QTest::newRow("a NUL in the password")
        << ns::kDial << entry("e", NetLab::kServer, 1, kUser, password + QByteArray("\0tail", 5))
        << "password";
    QTest::newRow("a password that is not UTF-8")
        << ns::kDial << entry("e", NetLab::kServer, 1, kUser, password + "\xff") << "password";
    QTest::newRow("a control character in the user name")
        << ns::kDial << entry("e", NetLab::kServer, 1, kUser + QStringLiteral("\nnoauth"), password)
        << "userName";
    QTest::newRow("an oversized server address")
        << ns::kDial << entry("e", QString(1 << 20, QLatin1Char('a')), 1, kUser, password)
        << "serverAddress";
    QTest::newRow("an unknown device kind")
        << ns::kDial << entry("e", NetLab::kServer, 7, kUser, password) << "device";
    QTest::newRow("an entry name of blanks")
        << ns::kDial << entry("   ", NetLab::kServer, 1, kUser, password) << "name";
    QTest::newRow("a hang-up that would wait forever")
        << ns::kHangUp << QVariantList{1u, std::numeric_limits<int>::max()} << "waitMs";
}

void TestServiceDial::hostileArgumentsAreRefused()
{
    QFETCH(QString, method);
    QFETCH(QVariantList, args);
    QFETCH(QString, argument);

    startLab();
    const QDBusMessage reply = call(method, args);
    QCOMPARE(reply.errorName(), ns::kErrorInvalidArgument);
    // The text has the form "password: ...", so the row proves that the intended argument was
    // refused and not another one.
    QVERIFY2(reply.errorMessage().startsWith(argument + QLatin1Char(':')),
             qPrintable(reply.errorMessage()));
    QVERIFY(!reply.errorMessage().contains(kPassword.trimmed()));
    QVERIFY(!m_lab->bus().log().contains(kPassword.trimmed()));
    QVERIFY(m_lab->dial().records().isEmpty()); // nothing was dialled
    // No window ran, so m_interface is empty and the remaining checks do the work: programs,
    // routes, files, journal and resolver.
    QVERIFY(nothingLeft());
}

void TestServiceDial::untrustedServerStartsNothing_data()
{
    QTest::addColumn<QString>("server");
    QTest::newRow("shell words") << "1.2.3.4; rm -rf /";
    // The window resolves a name once, for the routes and the dial; the service never
    // looks one up, so it cannot dial another address than the one routed.
    QTest::newRow("a host name that resolves") << "localhost";
}

void TestServiceDial::untrustedServerStartsNothing()
{
    QFETCH(QString, server);
    startLab();
    const QDBusMessage dialled =
        call(ns::kDial, {QStringLiteral("e"), server, 1u, kUser, kPassword.toUtf8(), 1u});
    // A bad address is answered with a normal reply, not with a D-Bus error as in the test above:
    // state, error code, text and handle, in that order.
    QCOMPARE(dialled.arguments().value(0).toString(), QStringLiteral("not-started"));
    QCOMPARE(dialled.arguments().value(1).toInt(), platform::kDialErrorBadAddress);
    QCOMPARE(dialled.arguments().value(2).toString(),
             platform::DialErrorText(platform::kDialErrorBadAddress));
    QCOMPARE(dialled.arguments().value(3).toUInt(), 0u);
    QVERIFY(m_lab->dial().records().isEmpty());
    QVERIFY(nothingLeft());
}

// Entries and dials are their client's: another client (here the test itself, as root)
// neither sees nor ends them.
void TestServiceDial::anotherClientsDialIsNotItsToTouch()
{
    startLab();
    startWindow(kRoot);
    QVERIFY2(!m_interface.isEmpty(), m_windowOut.constData());
    // The handle is what follows the first blank: "0 5" gives 5. It is the real one, so the
    // refusals below are about who asks, not about an unknown number.
    const uint handle = LinesStarting(m_windowOut, "started ").value(0).section(' ', 1).toUInt();
    QVERIFY(handle != 0);
    const QStringList connected = m_lab->net().routes4();

    // Nor does it hear of that dial: its news go to the window alone; nor read its counters.
    DialNewsRecorder overheard(m_lab->bus().connect(kCallerConnection));
    const QDBusMessage counters = call(ns::kReadCounters, {handle});
    QCOMPARE(counters.arguments().value(0).toInt(), platform::kDialErrorInvalidHandle);
    QCOMPARE(counters.arguments().value(1).toUInt(), 0u);
    // While its dial holds the network, the other client's changes and dials are refused.
    QCOMPARE(call(ns::kHangUp, {handle, 0}).errorName(), ns::kErrorBusy);
    QCOMPARE(call(ns::kDial,
                  {QStringLiteral("202512151230"), NetLab::kServer, 1u, kUser, QByteArray("x"), 1u})
                 .errorName(),
             ns::kErrorBusy);
    // A refused call must not have touched the routes, and the window's dial must still answer
    // afterwards.
    QCOMPARE(m_lab->net().routes4(), connected);
    m_window->write("counters\n");
    QVERIFY(ReadUntil(*m_window, {"counters "}, &m_windowOut));
    QVERIFY2(LinesStarting(m_windowOut, "counters ").value(0).startsWith(QLatin1String("0 ")),
             m_windowOut.constData());
    QTest::qWait(kOverhearMs); // what reached this connection is dispatched
    QCOMPARE(overheard.signals(), 0);
}

// The window calls the service to dial and to hang up, and never between: the dial's
// state, log and counters come as signals to it alone, however often it reads them.
void TestServiceDial::newsArePushedNotPolled()
{
    startLab();
    // Has to listen before the window starts, or its call to dial would be missed and the window
    // could not be told from other senders.
    BusMonitor monitor(m_lab->bus().address());
    QVERIFY2(monitor.start(), qPrintable(monitor.text()));

    startWindow(kRoot);
    QVERIFY2(!m_interface.isEmpty(), m_windowOut.constData());
    QVERIFY(m_lab->net().ping(QStringLiteral("198.18.7.7")));
    m_windowOut.clear();
    m_window->write(QStringLiteral("watch %1\nhangup\n").arg(kWatchMs).toUtf8());
    QVERIFY2(ReadUntil(*m_window, {"hung up "}, &m_windowOut), m_windowOut.constData());
    QTest::qWait(kOverhearMs);
    const QList<BusMonitor::Message> seen = monitor.stop();

    QString window;
    QStringList calls;        // of the window, from its Dial to its HangUp
    QStringList destinations; // of the service's signals
    for (const BusMonitor::Message& m : seen) {
        const bool call = m.type == QLatin1String("mc");
        // The window is recognised by its bus name as the sender of the dial. This is set before
        // the next check, so the dial itself becomes the first entry in `calls`; what came earlier
        // is ignored, and so is anything after the hang-up.
        if (call && m.interface == ns::kInterface && m.member == ns::kDial)
            window = m.sender;
        if (call && !window.isEmpty() && m.sender == window &&
            (calls.isEmpty() || calls.last() != ns::kHangUp))
            calls << m.member;
        if (m.type == QLatin1String("sig") && m.interface == ns::kInterface)
            destinations << m.destination;
    }
    QVERIFY2(!window.isEmpty(), qPrintable(monitor.text()));
    QCOMPARE(calls, (QStringList{ns::kDial, ns::kHangUp}));
    // Targeted at the window: no other client hears of its dial.
    QVERIFY2(!destinations.isEmpty(), qPrintable(monitor.text()));
    // Every destination has to contain the window's name. A broadcast has no destination and would
    // make the filtered list shorter.
    QCOMPARE(destinations.filter(window).size(), destinations.size());

    // What the window saw is the service's: connected, through the tunnel it reported,
    // with counters pushed at the traffic interval that count the ping.
    const QStringList watched = LinesStarting(m_windowOut, "watched ").value(0).split(' ');
    QCOMPARE(watched.value(0).toInt(), platform::kDialStateConnected);
    // Integer division: with a tick of 4 s, 10000 / 4000 gives 2, which leaves room for a tick
    // that falls just outside the watch.
    QVERIFY2(watched.value(2).toInt() >= kWatchMs / ns::kCountersIntervalMs,
             m_windowOut.constData());
    QVERIFY2(watched.value(3).toUInt() >= 84 && watched.value(4).toUInt() >= 84,
             m_windowOut.constData());
    QVERIFY2(!watched.value(5).isEmpty(), m_windowOut.constData());
    QCOMPARE(watched.value(6), m_interface);
    QCOMPARE(LinesStarting(m_windowOut, "hung up "), QStringList{QStringLiteral("0")});
    QVERIFY2(nothingLeft(), qPrintable(failures()));
}

// Another client on the bus sends the window a dial's news in the service's words, aimed
// at it: the window takes news from the owner of the service's name only.
void TestServiceDial::forgedNewsAreIgnored()
{
    startLab();
    // The dial must stay unfinished, because a forged "connected" could not be told from a real
    // one.
    m_lab->dial().setScript({QStringLiteral("outcome=silent")}); // the stand-in never connects
    startWindow(kRoot, NetLab::kServer, {"started ", "failed "});
    const QString window = LinesStarting(m_windowOut, "bus ").value(0);
    const QStringList started = LinesStarting(m_windowOut, "started ").value(0).split(' ');
    QVERIFY2(!window.isEmpty() && started.value(0) == QLatin1String("0"), m_windowOut.constData());
    // The forger gets the true handle, path and interface, which leaves the sender as the one
    // thing that is wrong with its signals.
    const uint handle = started.value(1).toUInt();

    QDBusConnection forger = m_lab->bus().connect(kCallerConnection);
    const auto forge = [&](const QString& name, const QList<QVariant>& arguments) {
        QDBusMessage signal =
            QDBusMessage::createTargetedSignal(window, ns::kObjectPath, ns::kInterface, name);
        signal.setArguments(arguments);
        QVERIFY(forger.send(signal));
    };
    forge(ns::kDialStateChanged,
          {handle, QStringLiteral("connected"), platform::kDialStateConnected,
           platform::kConnectedText, QStringLiteral("10.9.9.2"), QStringLiteral("10.9.9.1"),
           QStringLiteral("ppp9")});
    forge(ns::kDialCounters, {handle, 1000u, 1000u});
    forge(ns::kDialLogLines, {handle, QStringList{QStringLiteral("forged")}});
    m_windowOut.clear();
    // Watches for 200 * 5 = 1000 ms, giving the forged signals time to arrive before the window
    // reports what it took in.
    m_window->write(QStringLiteral("watch %1\n").arg(kOverhearMs * 5).toUtf8());
    QVERIFY2(ReadUntil(*m_window, {"watched "}, &m_windowOut), m_windowOut.constData());
    const QStringList watched = LinesStarting(m_windowOut, "watched ").value(0).split(' ');
    QVERIFY2(watched.value(0).toInt() != platform::kDialStateConnected, m_windowOut.constData());
    QCOMPARE(watched.value(2), QStringLiteral("0")); // no counters arrived
    QCOMPARE(watched.value(3), QStringLiteral("0"));
}

void TestServiceDial::killedWindowsDialIsHungUp_data()
{
    QTest::addColumn<bool>("connected");
    QTest::newRow("while connected") << true;
    QTest::newRow("while dialling") << false;
}

void TestServiceDial::killedWindowsDialIsHungUp()
{
    QFETCH(bool, connected);
    startLab();
    if (!connected)
        m_lab->dial().setScript({QStringLiteral("outcome=silent")}); // the stand-in never connects
    // While dialling, "started " is the last line to expect. In that row m_interface stays empty,
    // and nothingLeft relies on the check for running programs instead.
    startWindow(kRoot, NetLab::kServer, {connected ? "connected " : "started ", "failed "});
    if (connected)
        QVERIFY2(!m_interface.isEmpty(), m_windowOut.constData());
    else
        QVERIFY2(LinesStarting(m_windowOut, "started ").value(0).startsWith(QLatin1String("0 ")),
                 m_windowOut.constData());
    // The window also sets its DNS servers (on the tunnel, or on the uplink while the dial
    // is still going): the service must put the resolver file back as well.
    m_window->write(QStringLiteral("dns %1 %2\n")
                        .arg(connected ? m_interface : QStringLiteral("veth0"), NetLab::kOtherHost)
                        .toUtf8());
    QVERIFY2(ReadUntil(*m_window, {"dns "}, &m_windowOut), m_windowOut.constData());
    QVERIFY2(LinesStarting(m_windowOut, "dns ") == QStringList{QStringLiteral("1")},
             m_windowOut.constData());
    // The file must really have changed, or finding it unchanged at the end would prove nothing.
    QVERIFY(m_lab->net().snapshot().resolver != m_resolver);

    QElapsedTimer sinceKill;
    sinceKill.start();
    // The window gets no chance to hang up or to undo its DNS servers, so all the restoring is
    // left to the service.
    m_window->kill(); // SIGKILL
    const QDeadlineTimer deadline(kRestoreDeadlineMs);
    while (!nothingLeft() && !deadline.hasExpired())
        QTest::qWait(kPollMs);
    const qint64 ms = sinceKill.elapsed();
    // Checked afresh after the loop, so a state reached just as the deadline passed still counts.
    QVERIFY2(nothingLeft(), qPrintable(failures()));
    qInfo("no pppd, interface, route, DNS change or file of the dial %lld ms after the window was "
          "killed",
          ms);
}

void TestServiceDial::stoppedServiceHangsUp()
{
    startLab();
    startWindow(kRoot);
    QVERIFY2(!m_interface.isEmpty(), m_windowOut.constData());
    const uint pid = m_lab->bus().ownerPid(ns::kBusName);
    // Guards the kill below: a pid of 0 would send the signal to the test's own process group.
    QVERIFY(pid != 0);
    QVERIFY(::kill(pid_t(pid), SIGTERM) == 0);
    // First the name must lose its owner, then the machine must be restored; the second wait has
    // its own, shorter limit.
    QTRY_VERIFY_WITH_TIMEOUT(m_lab->bus().ownerPid(ns::kBusName) == 0, kStepTimeoutMs);
    QTRY_VERIFY2_WITH_TIMEOUT(nothingLeft(), qPrintable(failures()), kRestoreDeadlineMs);
}

void TestServiceDial::killedServiceTakesItsDialAlong_data()
{
    QTest::addColumn<bool>("pppdStopped");
    QTest::newRow("pppd ends with the service") << false;
    // A stopped pppd cannot act on the signal of its parent's death: the next service
    // ends it from the run folder.
    QTest::newRow("a stopped pppd is ended by the next service") << true;
}

void TestServiceDial::killedServiceTakesItsDialAlong()
{
    QFETCH(bool, pppdStopped);
    startLab();
    startWindow(kRoot);
    QVERIFY2(!m_interface.isEmpty(), m_windowOut.constData());
    const QList<QJsonObject> records = m_lab->dial().records();
    QCOMPARE(records.size(), 1);
    // Read before the service is killed, so that this very process can be followed afterwards.
    const auto pppd = pid_t(records.first().value(QStringLiteral("pid")).toInt());
    QVERIFY(platform::ProcessAlive(pppd));
    if (pppdStopped)
        QVERIFY(::kill(pppd, SIGSTOP) == 0);

    const uint pid = m_lab->bus().ownerPid(ns::kBusName);
    QVERIFY(pid != 0);
    // Unlike SIGTERM in the test above, this leaves the service no time to hang up. What remains
    // is for pppd itself or for the next service to end.
    QVERIFY(::kill(pid_t(pid), SIGKILL) == 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_lab->bus().ownerPid(ns::kBusName) == 0, kStepTimeoutMs);
    if (pppdStopped) {
        // Gives pppd time to end by itself if it could. It must still be alive, otherwise the row
        // would not show that the next service ends it.
        QTest::qWait(200);
        QVERIFY(platform::ProcessAlive(pppd));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!platform::ProcessAlive(pppd), kRestoreDeadlineMs);
    }

    // The next service starts and plays the journal back: nothing of the dial is left.
    const QDBusMessage reply = call(ns::kPlayBack, {});
    QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    QTRY_VERIFY2_WITH_TIMEOUT(nothingLeft(), qPrintable(failures()), kRestoreDeadlineMs);
}

void TestServiceDial::l2tpReadiness_data()
{
    QTest::addColumn<QString>("xl2tpd");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    QTest::newRow("first use") << "/usr/sbin/xl2tpd"
                               << "not-set"
                               << "set";
    QTest::newRow("xl2tpd is not installed") << "/nonexistent/xl2tpd"
                                             << "unavailable"
                                             << "unavailable";
}

void TestServiceDial::l2tpReadiness()
{
    QFETCH(QString, xl2tpd);
    QFETCH(QString, before);
    QFETCH(QString, after);
    // Applies to both rows, even to the one that points the service at a path where no xl2tpd
    // exists.
    if (!QFile::exists(QStringLiteral("/usr/sbin/xl2tpd")))
        QSKIP("xl2tpd is not installed (scripts/setup installs it)");

    startLab({}, xl2tpd);
    QCOMPARE(call(ns::kL2tpIpsecFlag, {}).arguments().value(0).toString(), before);
    // Setting the flag succeeds in both rows; without xl2tpd the state still reads "unavailable"
    // afterwards.
    QCOMPARE(call(ns::kSetL2tpIpsecFlag, {}).arguments().value(0), QVariant(true));
    QCOMPARE(call(ns::kL2tpIpsecFlag, {}).arguments().value(0).toString(), after);
    const QFileInfo flag(m_lab->journalFolder() + QStringLiteral("/l2tp-state"));
    // This also proves that the file exists, since QFileInfo gives a missing file an owner number
    // other than 0.
    QCOMPARE(flag.ownerId(), kRoot);
    // The mask keeps just the three unwanted rights, so the comparison with an empty set fails if
    // one of them is granted; other bits are not looked at.
    QCOMPARE(flag.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup),
             QFile::Permissions());

    // Comes after the flag was set, so without xl2tpd the error is about the missing program and
    // not about a flag that was never set.
    const int prepared = call(ns::kPrepareL2tp, {}).arguments().value(0).toInt();
    QCOMPARE(prepared,
             before == QLatin1String("unavailable") ? platform::kDialErrorDeviceTypeMissing : 0);
}

QTEST_GUILESS_MAIN(TestServiceDial)
#include "test_servicedial.moc"
