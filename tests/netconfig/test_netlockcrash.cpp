#include "netlab.h"
#include "skip.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace lumvex::test;

namespace {

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// A run killed (SIGKILL) at any point while it has the network changed: the next start's
// journal playback puts routes and DNS back as they were before the run.
class TestNetLockCrash : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void killedAtEveryJournalWrite();
    void damagedJournalKeepsTheMachineLocked();

private:
    QStringList helperArgs(const QString& mode) const;
    // Starts a session that stops after journal write n; true once it has stopped there.
    bool startPausedSession(QProcess& process, int n);
    int restore();
    void expectMachineAsBefore(const QString& where);

    QString m_helper;
    std::unique_ptr<NetLab> m_lab;
    std::unique_ptr<QTemporaryDir> m_journal;
    QStringList m_routes4;
    QStringList m_routes6;
};

void TestNetLockCrash::initTestCase()
{
    requireRoot(QStringLiteral("Crash recovery tests"));
    m_helper = QCoreApplication::applicationDirPath() + QStringLiteral("/netlock_helper");
    QVERIFY(QFile::exists(m_helper));
}

void TestNetLockCrash::init()
{
    m_lab = std::make_unique<NetLab>(QStringLiteral("cr"));
    m_journal = std::make_unique<QTemporaryDir>();
    m_routes4 = m_lab->routes4();
    m_routes6 = m_lab->routes6();
}

void TestNetLockCrash::cleanup()
{
    m_lab.reset();
    m_journal.reset();
}

QStringList TestNetLockCrash::helperArgs(const QString& mode) const
{
    return {QStringLiteral("netns"), QStringLiteral("exec"), m_lab->client().name(), m_helper, mode,
            m_journal->path(),       m_lab->resolverFile()};
}

bool TestNetLockCrash::startPausedSession(QProcess& process, int n)
{
    process.start(QStringLiteral("ip"), helperArgs(QStringLiteral("session"))
                                            << QString::number(n));
    QByteArray out;
    while (!out.contains("paused\n") && process.waitForReadyRead(20000))
        out += process.readAllStandardOutput();
    return out.contains("paused\n");
}

int TestNetLockCrash::restore()
{
    QProcess process;
    process.start(QStringLiteral("ip"), helperArgs(QStringLiteral("restore")));
    process.waitForFinished(30000);
    return process.exitCode();
}

void TestNetLockCrash::expectMachineAsBefore(const QString& where)
{
    QVERIFY2(
        m_lab->routes4() == m_routes4,
        qPrintable(where + QStringLiteral(": ") + m_lab->routes4().join(QStringLiteral(" | "))));
    QVERIFY2(
        m_lab->routes6() == m_routes6,
        qPrintable(where + QStringLiteral(": ") + m_lab->routes6().join(QStringLiteral(" | "))));
    QVERIFY2(ReadBytes(m_lab->resolverFile()) == NetLab::kResolverFile, qPrintable(where));
}

void TestNetLockCrash::killedAtEveryJournalWrite()
{
    // A clean session first: it puts everything back by itself and says how many journal
    // writes it made.
    QProcess clean;
    clean.start(QStringLiteral("ip"), helperArgs(QStringLiteral("session")) << QStringLiteral("0"));
    QVERIFY(clean.waitForFinished(60000));
    QCOMPARE(clean.exitCode(), 0);
    const auto match = QRegularExpression(QStringLiteral("writes (\\d+)"))
                           .match(QString::fromLatin1(clean.readAllStandardOutput()));
    QVERIFY(match.hasMatch());
    const int writes = match.captured(1).toInt();
    QVERIFY(writes > 10);
    expectMachineAsBefore(QStringLiteral("clean run"));
    QCOMPARE(restore(), 0); // nothing left to do

    for (int n = 1; n <= writes; ++n) {
        const QString where =
            QStringLiteral("killed after journal write %1 of %2").arg(n).arg(writes);
        QProcess session;
        QVERIFY2(startPausedSession(session, n), qPrintable(where));
        session.kill(); // SIGKILL
        QVERIFY(session.waitForFinished(10000));
        // The dialler died with the program: the tunnel's route goes with its interface.
        m_lab->tryIp({QStringLiteral("route"), QStringLiteral("del"), QStringLiteral("default"),
                      QStringLiteral("dev"), QStringLiteral("ppp0")});
        QCOMPARE(restore(), 0);
        expectMachineAsBefore(where);
    }
}

void TestNetLockCrash::damagedJournalKeepsTheMachineLocked()
{
    // Killed while locked (after the lock's routes are in place)...
    QProcess session;
    QVERIFY(startPausedSession(session, 6));
    session.kill();
    QVERIFY(session.waitForFinished(10000));
    const QStringList locked = m_lab->routes4();
    QVERIFY(!locked.join('\n').contains(QLatin1String("default")));

    // ...and the journal is damaged: nothing is opened up on a guess.
    const QString journal = m_journal->filePath(QStringLiteral("network-journal.json"));
    QByteArray bytes = ReadBytes(journal);
    QVERIFY(!bytes.isEmpty());
    QFile f(journal);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Cut inside the record written whole: a cut among the lines appended after it reads
    // as an append a kill interrupted.
    const qsizetype lines = bytes.indexOf("\n#");
    f.write(bytes.left((lines < 0 ? bytes.size() : lines) / 2));
    f.close();
    QCOMPARE(restore(), 2);
    QCOMPARE(m_lab->routes4(), locked);
    QVERIFY(QFile::exists(m_journal->filePath(QStringLiteral("network-journal.damaged"))));
    QVERIFY(!QFile::exists(journal));
    QCOMPARE(restore(), 0); // reported once; nothing more to play back
    QCOMPARE(m_lab->routes4(), locked);
}

QTEST_GUILESS_MAIN(TestNetLockCrash)
#include "test_netlockcrash.moc"
