// Whether the machine's network comes back exactly with the real program: the normal
// program as a user, dialling through lumvexd with the stand-in pppd (see programlab.h).
// Many sessions (connect, a scheduled and a one-click IP change, a drop with its redial,
// disconnect) and then the close leave the routing tables and the resolver file as they
// were before the program started; so does killing the program at many points of such
// sessions, and the next start then works as usual.
//
// Counts: LUMVEX_PROGRAM_CYCLES sessions (default kDefaultCycles) and
// LUMVEX_PROGRAM_KILL_ROUNDS rounds over all the kill points (default 1).
#include "programlab.h"
#include "skip.h"
#include "tunnel/connectiontexts.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <algorithm>

using namespace lumvex;
using namespace lumvex::test;

namespace {

constexpr int kDefaultCycles = 20;
constexpr int kDefaultKillRounds = 1;
// A generous bound for the check; the figures are printed.
constexpr int kRestoreDeadlineMs = 5000;
// The one-click change's lockout: at most its interval and its tail (27 s) when nothing
// shortens it.
constexpr int kLockoutTimeoutMs = 40000;
constexpr int kRetryMs = 50;
// The connection's pauses in the cycles: what they test does not hang on their length. The
// kill points keep the program's own, which leave time to kill the program within them.
constexpr int kCyclePauseMs = 100;
// Time allowed per session or round of kills, and for the rest of a test function.
constexpr int kFunctionMsPerSession = 120000;
constexpr int kFunctionBaseMs = 300000;

} // namespace

class TestProgramRestore : public QObject
{
    Q_OBJECT
public:
    TestProgramRestore();

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void manyCyclesThenClose();
    void killedAtManyPoints_data();
    void killedAtManyPoints();
    void startsAsUsualAfterTheKills();

private:
    // Starts the program with the option box's IP change and redial off and the dial
    // script cleared (a killed run leaves its options saved).
    bool startProgram(std::optional<int> pauseMs = std::nullopt);
    // Runs one step of a sequence (see killedAtManyPoints_data); false when it failed.
    bool perform(const QString& step);
    bool await(const QString& prefix, int timeoutMs = ProgramLab::kStepTimeoutMs);
    // The one-click change's lockout timer ticks at once, and its tail ends at once after
    // that tick; false when it never ran.
    bool lockoutTicksEarly();

    std::unique_ptr<ProgramLab> m_lab;
    NetworkSnapshot m_before; // before the program ever started
    QList<qint64> m_restoreMs;
};

// A long form runs past Qt Test's limit of five minutes per test function, which it reads
// before the first one starts.
TestProgramRestore::TestProgramRestore()
{
    const int sessions =
        std::max(countFromEnvironment("LUMVEX_PROGRAM_CYCLES", kDefaultCycles),
                 countFromEnvironment("LUMVEX_PROGRAM_KILL_ROUNDS", kDefaultKillRounds));
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT",
                QByteArray::number(qint64(kFunctionMsPerSession) * sessions + kFunctionBaseMs));
}

void TestProgramRestore::initTestCase()
{
    requireRoot(QStringLiteral("The program's restore test"));
    requireTunnelDevice(QStringLiteral("The program's restore test"));
    m_lab = std::make_unique<ProgramLab>(QStringLiteral("pr"));
    if (!m_lab->polkitRunning())
        QSKIP("polkitd cannot run here, and only root could use the service");
    m_before = m_lab->net().snapshot();
}

void TestProgramRestore::cleanupTestCase()
{
    if (!m_restoreMs.isEmpty()) {
        QList<qint64> sorted = m_restoreMs;
        std::sort(sorted.begin(), sorted.end());
        qInfo("program killed at %lld points: machine as before after %lld ms (median), "
              "%lld ms (slowest)",
              qint64(sorted.size()), sorted.at(sorted.size() / 2), sorted.back());
    }
    m_lab.reset();
}

void TestProgramRestore::cleanup()
{
    if (m_lab && QTest::currentTestFailed())
        qInfo().noquote() << "program:\n"
                          << m_lab->output() << "\nservice log:\n"
                          << m_lab->service().bus().log();
    if (m_lab)
        m_lab->kill();
}

bool TestProgramRestore::startProgram(std::optional<int> pauseMs)
{
    m_lab->dial().setScript({});
    m_lab->setPauseMs(pauseMs);
    if (!m_lab->start())
        return false;
    for (const char* option : {"autochange off", "redial off", "hotkey off"})
        m_lab->send(QString::fromLatin1(option));
    return true;
}

bool TestProgramRestore::await(const QString& prefix, int timeoutMs)
{
    return m_lab->waitFor(prefix, timeoutMs).has_value();
}

bool TestProgramRestore::lockoutTicksEarly()
{
    const QDeadlineTimer deadline(ProgramLab::kStepTimeoutMs);
    while (!deadline.hasExpired()) {
        m_lab->send(QStringLiteral("soon onechangetime 0"));
        const std::optional<QString> answer = m_lab->waitFor(QStringLiteral("soon onechangetime "));
        if (!answer)
            return false;
        if (*answer == QLatin1String("ok"))
            return true;
        QTest::qWait(kRetryMs); // the change has not reached its lockout yet
    }
    return false;
}

// Steps: "send COMMAND" (LINE stands for the lab's line); "await PREFIX" (a line the
// program prints); "script KEY=VALUE" (the stand-in's next dials; "script" alone clears
// it); "dialling" (a stand-in pppd runs); "drop" (the link is lost and the drop check
// ticks); "refused" (the status line shows the refused dial); "closing" (the close box,
// until the close has begun to change the network).
bool TestProgramRestore::perform(const QString& step)
{
    ProgramLab& lab = *m_lab;
    const QString verb = step.section(QLatin1Char(' '), 0, 0);
    const QString rest = step.section(QLatin1Char(' '), 1);
    if (verb == QLatin1String("send")) {
        lab.send(QString(rest).replace(QLatin1String("LINE"), ProgramLab::kLine));
        return true;
    }
    if (verb == QLatin1String("await"))
        return await(rest);
    if (verb == QLatin1String("script")) {
        lab.dial().setScript(rest.isEmpty() ? QStringList() : QStringList{rest});
        return true;
    }
    if (verb == QLatin1String("dialling"))
        return QTest::qWaitFor([&lab] { return lab.dialRunning(); }, ProgramLab::kStepTimeoutMs);
    if (verb == QLatin1String("drop"))
        return lab.dropLink();
    if (verb == QLatin1String("refused"))
        return await(QStringLiteral("status ") + DialErrorStatus(lab.languageCode(), 691));
    if (verb == QLatin1String("closing")) {
        const NetworkSnapshot open = lab.net().snapshot();
        lab.send(QStringLiteral("close"));
        return QTest::qWaitFor([&] { return lab.net().snapshot() != open; },
                               ProgramLab::kStepTimeoutMs);
    }
    qWarning("unknown step %s", qPrintable(step));
    return false;
}

void TestProgramRestore::manyCyclesThenClose()
{
    ProgramLab& lab = *m_lab;
    const int cycles = countFromEnvironment("LUMVEX_PROGRAM_CYCLES", kDefaultCycles);
    QVERIFY2(startProgram(kCyclePauseMs), qPrintable(lab.error()));
    const QString connect = QStringLiteral("connect %1 1").arg(ProgramLab::kLine);
    lab.send(QStringLiteral("hotkey on"));
    std::optional<NetworkSnapshot> disconnected; // locked, tunnel down: the same every time
    QElapsedTimer clock;
    clock.start();
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        const auto where = [cycle](const char* step) {
            return QStringLiteral("cycle %1: %2").arg(cycle).arg(QLatin1String(step)).toUtf8();
        };
        // Connected with the automatic IP change on.
        lab.send(QStringLiteral("autochange 30"));
        lab.send(QStringLiteral("redial off"));
        lab.send(connect);
        QVERIFY2(await(QStringLiteral("connected")), where("connect").constData());
        // The one-click change, once the previous one's lockout is over; its lockout's
        // timer and then its tail end early.
        lab.send(QStringLiteral("lockout"));
        QVERIFY2(await(QStringLiteral("lockout over"), kLockoutTimeoutMs),
                 where("lockout").constData());
        lab.send(QStringLiteral("change"));
        QVERIFY2(await(QStringLiteral("disconnected")), where("one-click change").constData());
        QVERIFY2(await(QStringLiteral("connected")),
                 where("one-click change: connect").constData());
        QVERIFY2(lockoutTicksEarly(), where("one-click change: its lockout").constData());
        // The scheduled change: its timer ticks early.
        lab.send(QStringLiteral("soon autochangeline 0"));
        QVERIFY2(await(QStringLiteral("disconnected")), where("scheduled change").constData());
        QVERIFY2(await(QStringLiteral("connected")),
                 where("scheduled change: connect").constData());

        lab.send(QStringLiteral("disconnect"));
        QVERIFY2(await(QStringLiteral("disconnected")), where("disconnect").constData());

        // A drop, redialled.
        lab.send(QStringLiteral("autochange off"));
        lab.send(QStringLiteral("redial 15"));
        lab.send(connect);
        QVERIFY2(await(QStringLiteral("connected")), where("connect with redial").constData());
        QVERIFY2(lab.dropLink(), where("drop").constData());
        QVERIFY2(await(QStringLiteral("disconnected")), where("drop noticed").constData());
        QVERIFY2(await(QStringLiteral("connected")), where("redial").constData());
        lab.send(QStringLiteral("disconnect"));
        QVERIFY2(await(QStringLiteral("disconnected")),
                 where("disconnect after the redial").constData());

        QVERIFY2(!lab.output().contains(QLatin1String("\ntold: ")),
                 where("no message box").constData());
        const NetworkSnapshot now = lab.net().snapshot();
        if (!disconnected)
            disconnected = now;
        QVERIFY2(now == *disconnected,
                 qPrintable(QStringLiteral("after cycle %1:\n%2\nafter the first:\n%3")
                                .arg(cycle)
                                .arg(now.describe(), disconnected->describe())));
    }
    const qint64 cyclesMs = clock.elapsed();
    lab.send(QStringLiteral("close"));
    QVERIFY(await(QStringLiteral("closed")));
    const NetworkSnapshot after = lab.net().snapshot();
    QVERIFY2(after == m_before,
             qPrintable(after.describe() + QStringLiteral("\nbefore:\n") + m_before.describe()));
    qInfo("%d of %d cycles (%lld ms each on average), then the close: routes and resolver "
          "file as before",
          cycles, cycles, cyclesMs / cycles);
}

void TestProgramRestore::killedAtManyPoints_data()
{
    QTest::addColumn<QStringList>("steps");
    const QString connectLocked = QStringLiteral("send connect LINE 1");
    const QString connected = QStringLiteral("await connected");
    struct Point
    {
        const char* name;
        QStringList steps;
    };
    const QList<Point> points{
        {"right after the connect button", {connectLocked}},
        {"dialling",
         {QStringLiteral("script outcome=silent"), connectLocked, QStringLiteral("dialling")}},
        {"the dial refused, locked",
         {QStringLiteral("script outcome=auth-fail"), connectLocked, QStringLiteral("refused")}},
        {"connected, locked", {connectLocked, connected}},
        {"connected, not locked", {QStringLiteral("send connect LINE 0"), connected}},
        {"disconnected, locked",
         {connectLocked, connected, QStringLiteral("send disconnect"),
          QStringLiteral("await disconnected")}},
        {"dropped, locked",
         {connectLocked, connected, QStringLiteral("drop"), QStringLiteral("await disconnected")}},
        {"redialling after a drop",
         {QStringLiteral("send redial 15"), connectLocked, connected,
          QStringLiteral("script outcome=silent"), QStringLiteral("drop"),
          QStringLiteral("await disconnected"), QStringLiteral("dialling")}},
        {"a scheduled IP change, before it dials the next line",
         {QStringLiteral("send autochange 30"), connectLocked, connected,
          QStringLiteral("send soon autochangeline 0"), QStringLiteral("await disconnected"),
          QStringLiteral("await line ")}},
        {"a scheduled IP change dialling the next line",
         {QStringLiteral("send autochange 30"), connectLocked, connected,
          QStringLiteral("script outcome=silent"), QStringLiteral("send soon autochangeline 0"),
          QStringLiteral("await disconnected"), QStringLiteral("dialling")}},
        {"right after the one-click IP change",
         {QStringLiteral("send hotkey on"), connectLocked, connected,
          QStringLiteral("send change")}},
        {"a one-click IP change, before it dials the next line",
         {QStringLiteral("send hotkey on"), connectLocked, connected, QStringLiteral("send change"),
          QStringLiteral("await disconnected")}},
        {"connected on the next line after an IP change",
         {QStringLiteral("send hotkey on"), connectLocked, connected, QStringLiteral("send change"),
          QStringLiteral("await disconnected"), connected}},
        {"the close, connected", {connectLocked, connected, QStringLiteral("closing")}},
        {"right after the close box", {connectLocked, connected, QStringLiteral("send close")}},
    };
    const int rounds = countFromEnvironment("LUMVEX_PROGRAM_KILL_ROUNDS", kDefaultKillRounds);
    for (int round = 1; round <= rounds; ++round)
        for (const Point& point : points)
            QTest::addRow("%s%s",
                          rounds > 1 ? qPrintable(QStringLiteral("round %1: ").arg(round)) : "",
                          point.name)
                << point.steps;
}

void TestProgramRestore::killedAtManyPoints()
{
    QFETCH(QStringList, steps);
    ProgramLab& lab = *m_lab;
    // Each start after the previous kill is the next start that has to work.
    QVERIFY2(startProgram(), qPrintable(lab.error()));
    for (const QString& step : std::as_const(steps))
        QVERIFY2(perform(step), qPrintable(step));

    QElapsedTimer sinceKill;
    sinceKill.start();
    lab.kill(); // SIGKILL
    const qint64 ms = lab.net().msUntil(m_before, sinceKill, kRestoreDeadlineMs);
    QVERIFY2(ms >= 0, qPrintable(lab.net().snapshot().describe() + QStringLiteral("\nbefore:\n") +
                                 m_before.describe()));
    m_restoreMs << ms;
    qInfo("machine as before %lld ms after the kill", ms);
}

void TestProgramRestore::startsAsUsualAfterTheKills()
{
    ProgramLab& lab = *m_lab;
    QVERIFY2(startProgram(), qPrintable(lab.error()));
    lab.send(QStringLiteral("connect %1 1").arg(ProgramLab::kLine));
    QVERIFY(await(QStringLiteral("connected")));
    QVERIFY(lab.net().ping(QStringLiteral("198.18.7.7"))); // answered through the tunnel
    lab.send(QStringLiteral("close"));
    QVERIFY(await(QStringLiteral("closed")));
    const NetworkSnapshot after = lab.net().snapshot();
    QVERIFY2(after == m_before,
             qPrintable(after.describe() + QStringLiteral("\nbefore:\n") + m_before.describe()));
}

QTEST_GUILESS_MAIN(TestProgramRestore)
#include "test_programrestore.moc"
