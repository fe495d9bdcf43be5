// Protection of the remembered password with a key in the Secret Service, and the key
// file used when no Secret Service answers. The test runs its own session bus and its own
// unlocked keyring in temporary folders; nothing of the user's real session is touched.
#include "platform/linux/keyringprotection.h"
#include "skip.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/stat.h>

using namespace lumvex::platform;

namespace {

constexpr int kStartWaitMs = 5000;
// In UTF-8 this is 13 bytes: seven ASCII ones and two characters of three bytes each. The tests
// therefore notice a seal that handles only ASCII, and can search a blob for the readable part
// alone.
const QByteArray kPlain = QByteArrayLiteral("s3cret-密码");

// Returns permission bits without the file type. A path that cannot be read gives 0, which differs
// from the 0600 and 0700 expected below, so a missing key file or folder fails the comparison too.
mode_t modeOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Ends a child in steps: SIGCONT, SIGTERM, up to 3 seconds of waiting, then SIGKILL. SIGCONT comes
// first because a process halted with SIGSTOP, as in the hung service test, would not act on
// SIGTERM until continued. A process that is not running is left alone, so a second call does no
// harm.
void stopProcess(QProcess& p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(p.processId()), SIGCONT);
    p.terminate();
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(3000);
    }
}

} // namespace

// Qt Test runs the slots in the order they are declared, and the tests depend on it. The first
// fills m_serviceBlob while the keyring works, the second halts and resumes the keyring, and the
// third ends it for good.
class TestKeyringProtection : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void secretServiceHoldsTheKey();
    void hungSecretServiceFallsBackToKeyFile();
    void missingSecretServiceFallsBackToKeyFile();

private:
    // Each call gives equal settings, so a second KeyringProtection built from them stands for a
    // later run of the program that must find the same key.
    KeyringProtection::Settings settings() const;
    QString keyFile() const { return m_keyFolder + QStringLiteral("/protection.key"); }

    QTemporaryDir m_dir;
    QString m_keyFolder;
    QProcess m_bus;
    QProcess m_keyring;
    QByteArray m_serviceBlob; // sealed with the Secret Service's key
};

KeyringProtection::Settings TestKeyringProtection::settings() const
{
    KeyringProtection::Settings s;
    s.keyFolder = m_keyFolder;
    s.service = QStringLiteral("lumvex-test");
    return s;
}

void TestKeyringProtection::initTestCase()
{
    const QString busProgram = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    const QString keyringProgram =
        QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (busProgram.isEmpty() || keyringProgram.isEmpty())
        lumvex::test::skipTest(QStringLiteral("dbus-daemon and gnome-keyring-daemon are needed "
                                              "(packages dbus and gnome-keyring)"));
    // Everything from here to the start of the keyring prepares the environment that both daemons
    // inherit, so it has to be complete before either process starts.
    QVERIFY(m_dir.isValid());
    for (const char* name : {"home", "data", "config", "cache", "runtime"})
        QVERIFY(QDir(m_dir.path()).mkdir(QString::fromLatin1(name)));
    QFile::setPermissions(m_dir.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("home"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("cache"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.filePath(QStringLiteral("runtime"))));
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID"})
        qunsetenv(name);
    // The folder is only named here, not created. The hung service test later expects it to exist
    // with mode 0700, so creating it is left to the code under test.
    m_keyFolder = m_dir.filePath(QStringLiteral("data/lumvex"));

    // A private bus without service activation: only what this test starts is on it.
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile conf(config);
    QVERIFY(conf.open(QIODevice::WriteOnly));
    // With unix:dir the daemon chooses the socket's name inside the runtime folder, so the final
    // address is known only from what it prints.
    conf.write(
        QStringLiteral(
            R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
            .arg(m_dir.filePath(QStringLiteral("runtime")))
            .toUtf8());
    // Closing flushes the buffered text, so the daemon started next reads a complete
    // configuration.
    conf.close();
    // With --nofork the daemon stays the direct child, so m_bus holds the process to stop later.
    // The address goes to descriptor 1, standard output, where readLine() below picks it up.
    m_bus.start(busProgram, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                             QStringLiteral("--print-address=1")});
    if (!m_bus.waitForStarted(kStartWaitMs) || !m_bus.waitForReadyRead(kStartWaitMs))
        lumvex::test::skipTest(
            QStringLiteral("could not start a private D-Bus daemon: %1").arg(m_bus.errorString()));
    const QByteArray address = m_bus.readLine().trimmed();
    QVERIFY(!address.isEmpty());
    // Must be set before the keyring starts and before the first QDBusConnection::sessionBus()
    // call, because Qt opens that connection once and keeps using it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    // An unlocked keyring; its password goes through standard input.
    m_keyring.start(keyringProgram, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                     QStringLiteral("--components=secrets")});
    if (!m_keyring.waitForStarted(kStartWaitMs)) {
        stopProcess(m_bus);
        lumvex::test::skipTest(QStringLiteral("could not start gnome-keyring-daemon: %1")
                                   .arg(m_keyring.errorString()));
    }
    m_keyring.write("test-keyring-password");
    // Sends end of file after the pending password bytes, which tells the daemon that the password
    // is complete.
    m_keyring.closeWriteChannel();
    QDBusConnection bus = QDBusConnection::sessionBus();
    bool up = false;
    // Asks every 50 ms, at most 5000 / 50 = 100 times, until the Secret Service name has an owner.
    // A started process is not enough, since it registers the name some time later. Testing
    // isConnected() first keeps interface() from being used without a connection.
    for (int waited = 0; waited < kStartWaitMs && !up; waited += 50) {
        up = bus.isConnected() &&
             bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"));
        if (!up)
            QTest::qWait(50);
    }
    if (!up) {
        const QByteArray why = m_keyring.readAllStandardError();
        stopProcess(m_keyring);
        stopProcess(m_bus);
        lumvex::test::skipTest(
            QStringLiteral("gnome-keyring-daemon did not offer a Secret Service: %1")
                .arg(QString::fromLocal8Bit(why)));
    }
}

void TestKeyringProtection::cleanupTestCase()
{
    // The keyring is a client of the bus, so it goes first. After the last test it is already
    // stopped and this call returns at once.
    stopProcess(m_keyring);
    stopProcess(m_bus);
}

void TestKeyringProtection::secretServiceHoldsTheKey()
{
    KeyringProtection protection(settings());
    const auto blob = protection.protect(kPlain);
    QVERIFY(blob);
    // The key's source is read from the blob alone, without the object that sealed it.
    QCOMPARE(SealedWith(*blob), SealKeySource::SecretService);
    QVERIFY(!blob->contains(kPlain));
    QVERIFY(!blob->contains(QByteArrayLiteral("s3cret")));
    // The key file is only for the fallback, so a working Secret Service must leave none behind.
    QVERIFY(!QFile::exists(keyFile()));
    QCOMPARE(protection.unprotect(*blob), kPlain);
    // Two sealings of one text differ (fresh nonce each time).
    QVERIFY(*protection.protect(kPlain) != *blob);

    // The next run of the program finds the same key.
    KeyringProtection nextRun(settings());
    QCOMPARE(nextRun.unprotect(*blob), kPlain);
    // Kept for the two fallback tests, which need a blob whose key exists only in the keyring.
    m_serviceBlob = *blob;

    // A keyring entry of another service does not open it.
    auto other = settings();
    other.service = QStringLiteral("lumvex-other");
    QVERIFY(!KeyringProtection(other).unprotect(*blob));
}

void TestKeyringProtection::hungSecretServiceFallsBackToKeyFile()
{
    QVERIFY(!m_serviceBlob.isEmpty());
    // The halted process still owns its bus name, so looking up the name finds nothing wrong; only
    // the lack of a reply can lead to the key file.
    QCOMPARE(::kill(pid_t(m_keyring.processId()), SIGSTOP), 0); // owns its name, answers nothing

    KeyringProtection protection(settings());
    const auto blob = protection.protect(kPlain);
    QVERIFY(blob);
    QCOMPARE(SealedWith(*blob), SealKeySource::KeyFile);
    QVERIFY(!blob->contains(kPlain));
    QCOMPARE(modeOf(keyFile()), mode_t(0600));
    QCOMPARE(modeOf(m_keyFolder), mode_t(0700));
    QCOMPARE(protection.unprotect(*blob), kPlain);
    // The Secret Service is not asked again by this object.
    QVERIFY(!protection.unprotect(m_serviceBlob));

    // Once it answers again, both kinds of blob open.
    QCOMPARE(::kill(pid_t(m_keyring.processId()), SIGCONT), 0);
    // A new object is needed here, because the one above has given up on the Secret Service.
    KeyringProtection nextRun(settings());
    QCOMPARE(nextRun.unprotect(*blob), kPlain);
    QCOMPARE(nextRun.unprotect(m_serviceBlob), kPlain);
}

void TestKeyringProtection::missingSecretServiceFallsBackToKeyFile()
{
    // Now the name leaves the bus altogether, and without activation nothing brings it back. This
    // is the other way to reach the fallback: no owner instead of a silent one.
    stopProcess(m_keyring);

    KeyringProtection protection(settings());
    const auto blob = protection.protect(kPlain);
    QVERIFY(blob);
    QCOMPARE(SealedWith(*blob), SealKeySource::KeyFile);
    QCOMPARE(protection.unprotect(*blob), kPlain);
    QVERIFY(!protection.unprotect(m_serviceBlob));
    // A fresh object can open the blob only by reading the stored key file again, so this shows
    // that the key outlives the object.
    QCOMPARE(KeyringProtection(settings()).unprotect(*blob), kPlain);
}

QTEST_GUILESS_MAIN(TestKeyringProtection)
#include "test_keyringprotection.moc"
