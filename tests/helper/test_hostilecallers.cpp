// lumvexd under callers it refuses and with its authority (polkitd) gone or stopped,
// while the normal program of an allowed user is connected with the network lock on
// (see programlab.h). The refused caller is hostile_caller, run as "nobody".
#include "common/language.h"
#include "programlab.h"
#include "skip.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

using namespace lumvex;
using namespace lumvex::test;

namespace {

constexpr uint kNobody = 65534;
constexpr int kAttackTimeoutMs = 180000;
constexpr int kStopTimeoutMs = 10000;
constexpr int kBigCalls = 10;
constexpr int kBigSize = 30 << 20; // characters of each big string
constexpr int kBurstCalls = 200;
constexpr int kFloodConnections = 50;
constexpr int kFloodCalls = 100;
// A bound far above the service's own size and far below what queued copies of the big
// strings would take.
constexpr qint64 kRssBoundKb = 160 * 1024;
const QString kNotAllowed = QStringLiteral("this user is not allowed");
const QString kNotAllowedZh = QStringLiteral("当前用户无权更改网络设置");
const QString kNoAnswer =
    QStringLiteral("Network protection is not available: the system's authorization service "
                   "(polkit) did not answer, so no network change could be allowed.");
const QString kNoAnswerZh =
    QStringLiteral("网络保护不可用：系统的授权服务（polkit）没有响应，因此无法允许任何网络更改。");

// Every check of the service's actions takes longer than the service waits.
const QByteArray kSlowRule = "polkit.addRule(function(action, subject) {\n"
                             "    if (action.id.indexOf(\"net.lumvex.network.\") == 0)\n"
                             "        polkit.spawn([\"/bin/sleep\", \"6\"]);\n"
                             "});\n";

QString BuildDir()
{
    return qEnvironmentVariable("LUMVEX_TEST_BUILD_DIR");
}

// A polkit rule that decides nothing and notes each check's user in `log`.
QByteArray CountingRule(const QString& log)
{
    return QStringLiteral("polkit.addRule(function(action, subject) {\n"
                          "    if (action.id.indexOf(\"net.lumvex.network.\") == 0)\n"
                          "        polkit.spawn([\"/bin/sh\", \"-c\", \"echo \\\"$1\\\" >> "
                          "\\\"$2\\\"\", \"sh\", subject.user, \"%1\"]);\n"
                          "});\n")
        .arg(log)
        .toUtf8();
}

int CountLines(const QString& path, const QString& line)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return int(QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')).count(line));
}

// A field of /proc/PID/status in kB; -1 when unreadable.
qint64 StatusKb(uint pid, const char* field)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The refused caller: started, and its calls all sent.
class HostileCaller
{
public:
    HostileCaller(ProgramLab& lab, int connections, int calls, int big, int bigSize)
    {
        m_process.setProcessEnvironment(lab.service().bus().environment());
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("ip"),
                        lab.service().commandAs(
                            kNobody, BuildDir() + QStringLiteral("/tests/helper/hostile_caller"),
                            {QString::number(connections), QString::number(calls),
                             QString::number(big), QString::number(bigSize)}));
    }
    ~HostileCaller()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    HostileCaller(const HostileCaller&) = delete;
    HostileCaller& operator=(const HostileCaller&) = delete;

    bool waitFor(const QByteArray& prefix, int timeoutMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (!m_out.contains("\n" + prefix) && !m_out.startsWith(prefix)) {
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1)));
            m_out += m_process.readAllStandardOutput();
        }
        return true;
    }
    // The replies by name once all came ("ok" or the error's name).
    QMap<QString, int> replies() const
    {
        QMap<QString, int> counts;
        for (const QByteArray& line : m_out.split('\n'))
            if (line.startsWith("reply "))
                counts.insert(QString::fromUtf8(line.split(' ').value(1)),
                              line.split(' ').value(2).toInt());
        return counts;
    }
    QString output() const { return QString::fromUtf8(m_out); }

private:
    QProcess m_process;
    QByteArray m_out;
};

} // namespace

class TestHostileCallers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void bigArgumentsLeaveTheOwnerServed();
    void floodCostsOneCheckPerConnection();
    void ownerUndoesWithoutAuthority_data();
    void ownerUndoesWithoutAuthority();

private:
    // A lab with the program connected on its line with the lock on.
    void startConnected(const QByteArray& moreRules = {});
    // The milliseconds from sending `command` to the program until it printed `prefix`;
    // -1 when it did not in time.
    qint64 msFor(const QString& command, const QString& prefix);
    // The program's close has put everything back: no pppd, no tunnel, routes and
    // resolver file as before, the journal gone.
    void closeAndCheckPutBack();
    int refusalsOfTheOwner() const;

    std::unique_ptr<ProgramLab> m_lab;
    NetworkSnapshot m_before;
    uint m_polkitPid = 0; // stopped by a test: continued at its end
};

void TestHostileCallers::initTestCase()
{
    requireRoot(QStringLiteral("The network service under hostile callers"));
    requireTunnelDevice(QStringLiteral("The network service under hostile callers"));
    QVERIFY(QFile::exists(BuildDir() + QStringLiteral("/tests/helper/hostile_caller")));
}

void TestHostileCallers::cleanup()
{
    if (m_polkitPid != 0)
        ::kill(pid_t(m_polkitPid), SIGCONT);
    m_polkitPid = 0;
    if (m_lab && QTest::currentTestFailed())
        qInfo().noquote() << "program:\n"
                          << m_lab->output() << "\nservice log:\n"
                          << m_lab->service().bus().log().right(20000);
    m_lab.reset();
}

void TestHostileCallers::startConnected(const QByteArray& moreRules)
{
    m_lab = std::make_unique<ProgramLab>(QStringLiteral("hc"), moreRules);
    if (!m_lab->polkitRunning())
        QSKIP("polkitd cannot run here, and only root could use the service");
    m_before = m_lab->net().snapshot();
    QVERIFY2(m_lab->start(), qPrintable(m_lab->error()));
    for (const char* option : {"autochange off", "redial off", "hotkey off"})
        m_lab->send(QString::fromLatin1(option));
    m_lab->send(QStringLiteral("connect %1 1").arg(ProgramLab::kLine));
    QVERIFY2(m_lab->waitFor(QStringLiteral("connected")), qPrintable(m_lab->output()));
}

qint64 TestHostileCallers::msFor(const QString& command, const QString& prefix)
{
    QElapsedTimer clock;
    clock.start();
    m_lab->send(command);
    return m_lab->waitFor(prefix) ? clock.elapsed() : -1;
}

void TestHostileCallers::closeAndCheckPutBack()
{
    m_lab->send(QStringLiteral("close"));
    QVERIFY2(m_lab->waitFor(QStringLiteral("closed")), qPrintable(m_lab->output()));
    QTRY_VERIFY_WITH_TIMEOUT(!m_lab->dialRunning(), kStopTimeoutMs);
    QVERIFY(m_lab->tunnelInterface().isEmpty());
    const NetworkSnapshot after = m_lab->net().snapshot();
    QVERIFY2(after == m_before,
             qPrintable(after.describe() + QStringLiteral("\nbefore:\n") + m_before.describe()));
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(m_lab->service().journalFile()), kStopTimeoutMs);
}

int TestHostileCallers::refusalsOfTheOwner() const
{
    const QRegularExpression refused(
        QStringLiteral("refused \\w+ to uid %1 ").arg(ThrowawayUser::kUid));
    return int(m_lab->service().bus().log().count(refused));
}

// Ten calls with a 30 MiB string each and a burst of other calls, from a user polkit
// refuses: the service goes on answering the owner, stays small, ends on SIGTERM, and
// the owner's close puts everything back.
void TestHostileCallers::bigArgumentsLeaveTheOwnerServed()
{
    startConnected();
    const uint service = m_lab->servicePid();
    QVERIFY(service != 0);
    const qint64 rssBefore = StatusKb(service, "VmRSS:");

    HostileCaller hostile(*m_lab, 1, kBurstCalls, kBigCalls, kBigSize);
    QVERIFY2(hostile.waitFor("sent ", kAttackTimeoutMs), qPrintable(hostile.output()));
    // The owner, while the big calls arrive and after.
    const qint64 disconnectMs = msFor(QStringLiteral("disconnect"), QStringLiteral("disconnected"));
    const qint64 connectMs =
        msFor(QStringLiteral("connect %1 1").arg(ProgramLab::kLine), QStringLiteral("connected"));
    const bool answered = hostile.waitFor("answered ", kAttackTimeoutMs);
    const qint64 rss = StatusKb(service, "VmRSS:");
    const qint64 peak = StatusKb(service, "VmHWM:");
    qInfo("owner under the attack: disconnect %lld ms, connect %lld ms; service RSS %lld kB "
          "before, %lld kB after (peak %lld kB); the refused caller's calls %s",
          disconnectMs, connectMs, rssBefore, rss, peak,
          answered ? "all answered" : "not all answered");
    QVERIFY2(disconnectMs >= 0 && connectMs >= 0, qPrintable(m_lab->output()));
    QVERIFY2(!m_lab->output().contains(QLatin1String("\ntold: ")), qPrintable(m_lab->output()));
    QCOMPARE(refusalsOfTheOwner(), 0);
    QVERIFY2(answered, qPrintable(hostile.output()));
    const QMap<QString, int> replies = hostile.replies();
    QCOMPARE(replies.value(QStringLiteral("net.lumvex.Network1.Error.InvalidArgument")), kBigCalls);
    QCOMPARE(replies.value(QStringLiteral("ok")), 0);
    QVERIFY2(rss > 0 && rss < kRssBoundKb, qPrintable(QString::number(rss)));

    closeAndCheckPutBack();

    // SIGTERM ends it, the refused caller still on the bus with calls on the way.
    HostileCaller more(*m_lab, 1, kBurstCalls, kBigCalls, kBigSize);
    QVERIFY(more.waitFor("sent ", kAttackTimeoutMs));
    const uint pid = m_lab->servicePid();
    QVERIFY(pid != 0);
    QVERIFY(::kill(pid_t(pid), SIGTERM) == 0);
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(QStringLiteral("/proc/%1").arg(pid)), kStopTimeoutMs);
}

// 50 connections with 100 calls each from a user polkit refuses, while the owner
// disconnects and connects: the owner is never refused, and polkit is asked about each
// refused connection once.
void TestHostileCallers::floodCostsOneCheckPerConnection()
{
    // polkitd runs the rule as its own user.
    QTemporaryDir logs;
    QVERIFY(logs.isValid());
    const QString checks = logs.filePath(QStringLiteral("checks"));
    QFile log(checks);
    QVERIFY(log.open(QIODevice::WriteOnly));
    log.close();
    const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                          QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    QVERIFY(QFile::setPermissions(checks, everyone));
    QVERIFY(QFile::setPermissions(logs.path(),
                                  everyone | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
    startConnected(CountingRule(checks));
    const int ownerChecksBefore = CountLines(checks, ThrowawayUser::kName);
    // How often polkitd runs the rule for one check (more than once for some subjects).
    int perCheck = 0;
    {
        HostileCaller once(*m_lab, 1, 1, 0, 0);
        QVERIFY2(once.waitFor("answered ", kAttackTimeoutMs), qPrintable(once.output()));
        perCheck = CountLines(checks, QStringLiteral("nobody"));
    }
    QVERIFY(perCheck >= 1);

    HostileCaller hostile(*m_lab, kFloodConnections, kFloodCalls, 0, 0);
    QVERIFY2(hostile.waitFor("sent ", kAttackTimeoutMs), qPrintable(hostile.output()));
    const qint64 disconnectMs = msFor(QStringLiteral("disconnect"), QStringLiteral("disconnected"));
    const qint64 connectMs =
        msFor(QStringLiteral("connect %1 1").arg(ProgramLab::kLine), QStringLiteral("connected"));
    const bool answered = hostile.waitFor("answered ", kAttackTimeoutMs);
    const int refusedChecks = (CountLines(checks, QStringLiteral("nobody")) - perCheck) / perCheck;
    qInfo("flood of %d x %d calls: owner disconnect %lld ms, connect %lld ms, %d refusals of "
          "the owner; polkit asked %d times about the refused user, %d about the owner",
          kFloodConnections, kFloodCalls, disconnectMs, connectMs, refusalsOfTheOwner(),
          refusedChecks, (CountLines(checks, ThrowawayUser::kName) - ownerChecksBefore) / perCheck);
    QVERIFY2(disconnectMs >= 0 && connectMs >= 0, qPrintable(m_lab->output()));
    QVERIFY2(!m_lab->output().contains(QLatin1String("\ntold: ")), qPrintable(m_lab->output()));
    QCOMPARE(refusalsOfTheOwner(), 0);
    QVERIFY2(answered, qPrintable(hostile.output()));
    QVERIFY2(refusedChecks >= 1 && refusedChecks <= kFloodConnections,
             qPrintable(QString::number(refusedChecks)));
    QCOMPARE(hostile.replies().value(QStringLiteral("ok")), 0);
    closeAndCheckPutBack();
}

void TestHostileCallers::ownerUndoesWithoutAuthority_data()
{
    QTest::addColumn<int>("signal"); // sent to polkitd once it is slow; 0: none
    QTest::newRow("polkitd slow") << 0;
    QTest::newRow("polkitd killed") << int(SIGKILL);
    QTest::newRow("polkitd stopped") << int(SIGSTOP);
}

// polkit's rules change so that it answers too late (the service forgets its answers and
// can get no new ones), then polkitd may die or stop: the owner still hangs up and puts
// everything back; its new dial is refused as undecided, not as not allowed.
void TestHostileCallers::ownerUndoesWithoutAuthority()
{
    QFETCH(int, signal);
    startConnected();
    SystemBus& bus = m_lab->service().bus();
    const QString polkitName = QStringLiteral("org.freedesktop.PolicyKit1");
    QVERIFY(bus.addPolkitRules(QStringLiteral("10-slow.rules"), kSlowRule));
    QTest::qWait(3000);
    const uint polkit = bus.ownerPid(polkitName);
    QVERIFY(polkit != 0);
    if (signal != 0)
        QVERIFY(::kill(pid_t(polkit), signal) == 0);
    if (signal == SIGSTOP)
        m_polkitPid = polkit;
    if (signal == SIGKILL)
        QTRY_VERIFY_WITH_TIMEOUT(bus.ownerPid(polkitName) == 0, kStopTimeoutMs);

    const qint64 hangUpMs = msFor(QStringLiteral("disconnect"), QStringLiteral("disconnected"));
    QVERIFY2(hangUpMs >= 0, qPrintable(m_lab->output()));
    QTRY_VERIFY2_WITH_TIMEOUT(!m_lab->dialRunning(), qPrintable(m_lab->output()), kStopTimeoutMs);
    QVERIFY(m_lab->tunnelInterface().isEmpty());

    // The window may first show its own box about the failed dial.
    m_lab->send(QStringLiteral("connect %1 1").arg(ProgramLab::kLine));
    const QString noAnswer = Localize(m_lab->languageCode(), kNoAnswer, kNoAnswerZh);
    QVERIFY2(m_lab->waitFor(QStringLiteral("told: ") + noAnswer), qPrintable(m_lab->output()));
    QVERIFY(!m_lab->output().contains(kNotAllowed));
    QVERIFY(!m_lab->output().contains(kNotAllowedZh));
    QVERIFY(!m_lab->dialRunning());
    qInfo("hang-up without an answer of the authority: %lld ms", hangUpMs);

    closeAndCheckPutBack();
}

QTEST_GUILESS_MAIN(TestHostileCallers)
#include "test_hostilecallers.moc"
