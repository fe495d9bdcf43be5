/*
 * Brings up a private D-Bus session bus and then a gnome-keyring-daemon on it, as two child
 * processes, and waits until the Secret Service name is registered. The order matters: folders and
 * environment variables come first, then the bus, whose printed address goes into
 * DBUS_SESSION_BUS_ADDRESS, then the keyring, which inherits all of it. A step that fails writes
 * its reason to *why and returns false, and the destructor stops whatever is running by then.
 * Pausing and resuming act on the keyring process by signals.
 */
#include "keyringfixture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <csignal>

namespace lumvex::test {

namespace {

constexpr int kPollMs = 50;
constexpr int kStopWaitMs = 3000;

// Asks the process to end, waits up to kStopWaitMs, then kills it and waits again, so a call can
// block for about twice that time. A process that was never started is left alone.
void stopProcess(QProcess& p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(p.processId()), SIGCONT);
    // SIGTERM stays pending while a process is stopped by SIGSTOP. Only after the SIGCONT above
    // can a paused keyring act on it instead of using up the whole wait.
    p.terminate();
    if (!p.waitForFinished(kStopWaitMs)) {
        p.kill();
        p.waitForFinished(kStopWaitMs);
    }
}

// %1 becomes the runtime folder, in which the daemon creates a socket under a name it picks
// itself; that is why start() has to read the address back from its output.
const char kBusConfig[] =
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
)";

} // namespace

KeyringFixture::~KeyringFixture()
{
    // The keyring is a client of the bus, so it ends first, while its bus is still there.
    stopProcess(m_keyring);
    stopProcess(m_bus);
}

bool KeyringFixture::start(QString* why)
{
    const QString busProgram = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    const QString keyringProgram =
        QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (busProgram.isEmpty() || keyringProgram.isEmpty()) {
        *why = QStringLiteral("dbus-daemon and gnome-keyring-daemon are needed (packages dbus "
                              "and gnome-keyring)");
        return false;
    }
    if (!m_dir.isValid()) {
        *why = QStringLiteral("no temporary folder");
        return false;
    }
    for (const char* name : {"home", "data", "config", "cache", "runtime"})
        QDir(m_dir.path()).mkdir(QString::fromLatin1(name));
    const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Child processes inherit this process's environment as it is when they start, so these
    // settings must come before both daemons are started.
    qputenv("HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("home"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("cache"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    // The keychain library picks its back end from the desktop; with none it takes the
    // Secret Service.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID"})
        qunsetenv(name);

    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile conf(config);
    if (!conf.open(QIODevice::WriteOnly) ||
        conf.write(QString::fromLatin1(kBusConfig).arg(runtime).toUtf8()) < 0) {
        *why = QStringLiteral("cannot write %1").arg(config);
        return false;
    }
    // Closing flushes the buffered text; the daemon started next could otherwise read an empty or
    // partial file.
    conf.close();
    m_bus.start(busProgram, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                             QStringLiteral("--print-address=1")});
    if (!m_bus.waitForStarted(kStartWaitMs) || !m_bus.waitForReadyRead(kStartWaitMs)) {
        *why =
            QStringLiteral("could not start a private D-Bus daemon: %1").arg(m_bus.errorString());
        stopProcess(m_bus);
        return false;
    }
    const QByteArray address = m_bus.readLine().trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    // The keyring's password goes through standard input, never the command line.
    m_keyring.start(keyringProgram, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                     QStringLiteral("--components=secrets")});
    if (!m_keyring.waitForStarted(kStartWaitMs)) {
        *why =
            QStringLiteral("could not start gnome-keyring-daemon: %1").arg(m_keyring.errorString());
        return false;
    }
    m_keyring.write("test-keyring-password");
    m_keyring.waitForBytesWritten(kStartWaitMs);
    m_keyring.closeWriteChannel();
    // Qt opens the shared session connection on first use and keeps it, so the address must be in
    // the environment before this call.
    QDBusConnection bus = QDBusConnection::sessionBus();
    // 5000 ms in steps of 50 ms gives at most 100 polls; time spent in the D-Bus calls comes on
    // top.
    for (int waited = 0; waited < kStartWaitMs; waited += kPollMs) {
        if (bus.isConnected() &&
            bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")))
            return true;
        if (m_keyring.state() == QProcess::NotRunning)
            break;
        QThread::msleep(kPollMs);
    }
    *why = QStringLiteral("gnome-keyring-daemon did not offer a Secret Service: %1")
               .arg(QString::fromLocal8Bit(m_keyring.readAllStandardError()).trimmed());
    return false;
}

void KeyringFixture::pauseKeyring()
{
    // processId() is 0 when nothing runs, and kill() with 0 would signal this process's whole
    // group, the test itself included.
    if (m_keyring.state() != QProcess::NotRunning)
        ::kill(pid_t(m_keyring.processId()), SIGSTOP);
}

void KeyringFixture::resumeKeyring()
{
    if (m_keyring.state() != QProcess::NotRunning)
        ::kill(pid_t(m_keyring.processId()), SIGCONT);
}

void KeyringFixture::stopKeyring()
{
    stopProcess(m_keyring);
}

} // namespace lumvex::test
