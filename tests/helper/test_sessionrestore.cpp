// Whether the machine's network comes back exactly: many sessions' network steps through
// lumvexd, and the window killed at every change of a session, against a namespace's
// kernel. The number of cycles is LUMVEX_RESTORE_CYCLES (default kDefaultCycles).
#include "netlab.h"
#include "servicelab.h"
#include "skip.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>
#include <optional>

using namespace lumvex;
using namespace lumvex::test;

namespace {

constexpr int kDefaultCycles = 20;
// Limits the wait for one marker in ReadUntil and, separately, the wait for the window's process
// to end.
constexpr int kStepTimeoutMs = 30000;
// The limit is what a restore may take, the deadline how long msUntil is given to see one. Keeping
// the deadline longer means a restore of 4000 ms still yields a time and fails with that figure in
// its message.
constexpr int kRestoreLimitMs = 1000;
constexpr int kRestoreDeadlineMs = 10000;
const QString kTunnel = QStringLiteral("ppp7");

// One connect with its IP changes (scheduled, one-click), a drop with its redial and the
// disconnect, as network steps.
const QStringList kCycle{
    QStringLiteral("connect"), QStringLiteral("up"), QStringLiteral("down"),
    QStringLiteral("connect"), QStringLiteral("up"), QStringLiteral("down"),
    QStringLiteral("connect"), QStringLiteral("up"), QStringLiteral("down"),
    QStringLiteral("connect"), QStringLiteral("up"), QStringLiteral("down"),
};
// The session the window is killed in: dialling, connected, an IP change, the close.
const QStringList kKillSession{QStringLiteral("connect"), QStringLiteral("up"),
                               QStringLiteral("down"),    QStringLiteral("connect"),
                               QStringLiteral("up"),      QStringLiteral("close")};

// Appends what the process prints to `out` until the marker is in it. Text already in `out`
// counts, so a marker that arrived with an earlier read returns true without waiting. One deadline
// covers all the reads together: after 10 s of other output, 20 s are left for the marker.
bool ReadUntil(QProcess& process, const QByteArray& marker, QByteArray* out)
{
    const QDeadlineTimer deadline(kStepTimeoutMs);
    while (!out->contains(marker)) {
        // An expired deadline gives 0 here, not a negative number, which waitForReadyRead would
        // take as no time limit.
        const bool more = process.waitForReadyRead(int(deadline.remainingTime()));
        *out += process.readAllStandardOutput();
        // Checked only after the append, so the last output of a process that has just ended still
        // takes part in the final search.
        if (!more)
            break;
    }
    return out->contains(marker);
}

} // namespace

class TestSessionRestore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void manyCyclesThenClose();
    void windowKilledAtEveryChange();

private:
    // Starts the window's side, pausing after change `pauseAt` (0: never).
    void startWindow(int pauseAt);
    // Sends one command and waits for its answer.
    bool command(const QString& name);
    // Runs a whole session to its close; the number of changes it made, -1 on failure.
    int cleanSession(const QStringList& commands);

    // cleanup() releases these by hand, in an order that ends the window first and removes the lab
    // and the journal directory only after the bus.
    std::unique_ptr<NetLab> m_lab;
    std::unique_ptr<QTemporaryDir> m_journal;
    std::unique_ptr<SystemBus> m_bus;
    std::unique_ptr<QProcess> m_window;
    // Output since the last command was sent. It can hold more than the awaited answer, which is
    // why cleanSession() searches it as well.
    QByteArray m_out;
    // Taken in init() before any window runs; the state that a close or a kill has to lead back
    // to.
    NetworkSnapshot m_before;
};

void TestSessionRestore::initTestCase()
{
    requireRoot(QStringLiteral("Restore tests"));
    requireTunnelDevice(QStringLiteral("Restore tests"));
}

// The lab and the journal directory come first because the service command is built from both.
void TestSessionRestore::init()
{
    m_lab = std::make_unique<NetLab>(QStringLiteral("rs"));
    m_journal = std::make_unique<QTemporaryDir>();
    SystemBus::Options options;
    options.serviceCommand = LumvexdCommand(*m_lab, m_journal->path());
    m_bus = std::make_unique<SystemBus>(options);
    m_before = m_lab->snapshot();
}

// The null checks cover a test that stopped before the member was created. The log is asked for
// while the bus object still exists.
void TestSessionRestore::cleanup()
{
    if (m_window) {
        m_window->kill();
        m_window->waitForFinished();
        m_window.reset();
    }
    if (m_bus)
        m_bus->showLogAfterFailure();
    m_bus.reset();
    m_lab.reset();
    m_journal.reset();
}

// Replaces the window of an earlier run, if there is one. It does not wait for the program to be
// up: what is written meanwhile is buffered by QProcess.
void TestSessionRestore::startWindow(int pauseAt)
{
    m_out.clear();
    m_window = std::make_unique<QProcess>();
    m_window->setProcessEnvironment(m_bus->environment());
    // Errors go straight to the test's own error output, so standard output carries nothing but
    // the text that is searched for markers.
    m_window->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // `ip netns exec` replaces itself with the program it starts, so a later kill() hits
    // session_client and not a wrapper around it.
    m_window->start(QStringLiteral("ip"),
                    {QStringLiteral("netns"), QStringLiteral("exec"), m_lab->client().name(),
                     qEnvironmentVariable("LUMVEX_TEST_BUILD_DIR") +
                         QStringLiteral("/tests/helper/session_client"),
                     QString::number(pauseAt)});
}

bool TestSessionRestore::command(const QString& name)
{
    // Without this, the second "connect" of a session would be satisfied by the "ok connect" of
    // the first.
    m_out.clear();
    m_window->write(name.toLatin1() + '\n');
    return ReadUntil(*m_window, "ok " + name.toLatin1() + '\n', &m_out);
}

int TestSessionRestore::cleanSession(const QStringList& commands)
{
    startWindow(0);
    for (const QString& c : commands)
        if (!command(c))
            return -1;
    // No command asks for the exit: the process has to end by itself after the last one, with code
    // 0.
    if (!m_window->waitForFinished(kStepTimeoutMs) || m_window->exitCode() != 0)
        return -1;
    // The line with the count may have come in the same read as the last answer or only
    // afterwards, so both parts are searched together.
    const auto match = QRegularExpression(QStringLiteral("changes (\\d+)"))
                           .match(QString::fromLatin1(m_out + m_window->readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

void TestSessionRestore::manyCyclesThenClose()
{
    const int cycles = countFromEnvironment("LUMVEX_RESTORE_CYCLES", kDefaultCycles);
    startWindow(0);
    std::optional<NetworkSnapshot> disconnected; // locked, tunnel down: the same after every cycle
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        for (const QString& c : kCycle)
            QVERIFY2(command(c), qPrintable(QStringLiteral("cycle %1: %2").arg(cycle).arg(c)));
        const NetworkSnapshot now = m_lab->snapshot();
        // The first cycle sets the reference and is then compared with itself; a route or resolver
        // entry that piles up shows from cycle 2 on.
        if (!disconnected)
            disconnected = now;
        QVERIFY2(now == *disconnected,
                 qPrintable(QStringLiteral("after cycle %1:\n%2\nafter the first:\n%3")
                                .arg(cycle)
                                .arg(now.describe(), disconnected->describe())));
    }
    QVERIFY(command(QStringLiteral("close")));
    QVERIFY(m_window->waitForFinished(kStepTimeoutMs));
    QCOMPARE(m_window->exitCode(), 0);
    const NetworkSnapshot after = m_lab->snapshot();
    QVERIFY2(after == m_before,
             qPrintable(after.describe() + QStringLiteral("\nbefore:\n") + m_before.describe()));
    qInfo("%d of %d cycles, then the close: routes and resolver file as before", cycles, cycles);
}

// A clean run first counts the changes, then the same session is repeated once per change and
// killed right after that one.
void TestSessionRestore::windowKilledAtEveryChange()
{
    const int changes = cleanSession(kKillSession);
    // Also catches the -1 of a failed run, with which the loop below would not kill anything.
    QVERIFY2(changes > 10, qPrintable(QStringLiteral("changes: %1").arg(changes)));
    QVERIFY(m_lab->snapshot() == m_before);

    QList<qint64> times;
    for (int n = 1; n <= changes; ++n) {
        const QString where = QStringLiteral("killed after change %1 of %2").arg(n).arg(changes);
        startWindow(n);
        // Sent all at once, without waiting for answers: the process stops somewhere among them
        // and the remaining answers never come.
        for (const QString& c : kKillSession)
            m_window->write(c.toLatin1() + '\n');
        QVERIFY2(ReadUntil(*m_window, "paused\n", &m_out), qPrintable(where));
        // The kill proves something only if the network differs from the start at that point. The
        // last change is exempt, as it may be the one that completes the restore.
        QVERIFY2(m_lab->snapshot() != m_before || n == changes, qPrintable(where));

        QElapsedTimer sinceKill;
        // Started before the signal is sent, so the measured time includes the delivery of the
        // kill.
        sinceKill.start();
        m_window->kill(); // SIGKILL
        const qint64 ms = m_lab->msUntil(m_before, sinceKill, kRestoreDeadlineMs);
        QVERIFY2(ms >= 0, qPrintable(where + QLatin1Char('\n') + m_lab->snapshot().describe()));
        QVERIFY2(ms <= kRestoreLimitMs,
                 qPrintable(where + QStringLiteral(": %1 ms to put back").arg(ms)));
        times << ms;
        m_window->waitForFinished();

        // The next start works as if nothing had happened.
        QCOMPARE(cleanSession(kKillSession), changes);
        QVERIFY2(m_lab->snapshot() == m_before,
                 qPrintable(where + QStringLiteral(", then a clean run")));
    }
    // Sorted for the two figures below: with 12 times the median is the one at index 6, the
    // slowest the last.
    std::sort(times.begin(), times.end());
    qInfo("window killed at %lld points: machine as before after %lld ms (median), %lld ms "
          "(slowest)",
          qint64(times.size()), times.at(times.size() / 2), times.back());
}

QTEST_GUILESS_MAIN(TestSessionRestore)
#include "test_sessionrestore.moc"
