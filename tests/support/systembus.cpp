/*
 * Runs a dbus-daemon on a socket in a temporary folder, with polkitd beside it when rules are
 * given, and takes both down again. The constructor writes the files the daemon reads, starts it
 * and keeps the address it prints. That address is the base of all that follows: connect() and
 * environment() use it, so polkitd starts only once it is known. The fixture's own questions to
 * the bus share one named connection, which the destructor closes last.
 */
#include "systembus.h"

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>
#include <csignal>

namespace lumvex::test {

namespace {

constexpr int kStartTimeoutMs = 10000;
constexpr int kPollIntervalMs = 20;
const QString kPolkitd = QStringLiteral("/usr/lib/polkit-1/polkitd");
const QString kPolkitName = QStringLiteral("org.freedesktop.PolicyKit1");
const QString kServiceName = QStringLiteral("net.lumvex.Network1");

// The machine's system bus policy (/usr/share/dbus-1/system.conf) on a socket of our own.
const char kConfig[] =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <servicedir>%2</servicedir>
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
    <allow send_destination="org.freedesktop.DBus"
           send_interface="org.freedesktop.DBus.Introspectable"/>
    <allow send_destination="org.freedesktop.DBus"
           send_interface="org.freedesktop.DBus.Properties"/>
    <deny send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"
          send_member="UpdateActivationEnvironment"/>
  </policy>
  <!-- root may monitor the system bus. -->
  <policy user="root">
    <allow send_destination="org.freedesktop.DBus"
           send_interface="org.freedesktop.DBus.Monitoring"/>
  </policy>
  <includedir>/usr/share/dbus-1/system.d</includedir>
  <include>%3</include>
</busconfig>
)";

// Replaces the whole file and gives it mode 0644, so that programs running as another user can
// read it. A short write counts as failure.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                           QFile::ReadOther);
}

// An existing folder is fine too: mkpath() then succeeds and only the mode changes, to 0755. The
// temporary folder needs this, since QTemporaryDir makes it for its owner alone.
bool makeSharedFolder(const QString& path)
{
    return QDir().mkpath(path) &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                           QFile::ExeOther);
}

} // namespace

QString SystemBus::PackagingFolder()
{
    return QStringLiteral(LUMVEX_SOURCE_DIR "/packaging");
}

SystemBus::SystemBus(const Options& options)
{
    if (!m_dir.isValid() || !makeSharedFolder(m_dir.path()))
        qFatal("cannot make the bus folder");
    const QString services = m_dir.filePath(QStringLiteral("services"));
    makeSharedFolder(services);
    if (!options.serviceCommand.isEmpty()) {
        // The words are joined by single spaces without quoting: {"svc", "--a"} becomes "Exec=svc
        // --a". An argument must therefore hold no blanks of its own.
        const QByteArray activation = "[D-BUS Service]\nName=" + kServiceName.toLatin1() +
                                      "\nExec=" + options.serviceCommand.join(' ').toLocal8Bit() +
                                      "\nUser=root\n";
        writeFile(services + QStringLiteral("/net.lumvex.Network1.service"), activation);
    }
    const QString socket = m_dir.filePath(QStringLiteral("system_bus_socket"));
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    // One arg() call fills all three places in a single pass, so a path that itself contains "%2"
    // is left as it is.
    writeFile(config, QString::fromLatin1(kConfig)
                          .arg(socket, services,
                               PackagingFolder() + QStringLiteral("/net.lumvex.Network1.conf"))
                          .toUtf8());
    m_daemon.setStandardErrorFile(m_dir.filePath(QStringLiteral("bus.log")));
    // With --nofork the daemon stays the direct child of m_daemon, so the destructor's terminate()
    // reaches it.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                    QStringLiteral("--print-address")});
    QByteArray line;
    // The address may arrive in pieces, so they are gathered up to the line end. The time limit
    // applies to each wait, not to the whole loop, which also ends when the daemon exits.
    while (!line.contains('\n') && m_daemon.waitForReadyRead(kStartTimeoutMs))
        line += m_daemon.readAllStandardOutput();
    if (!line.contains('\n'))
        qFatal("dbus-daemon did not start: %s", qPrintable(log()));
    m_address = QString::fromLocal8Bit(line.trimmed());
    if (!options.polkitRules.isEmpty())
        m_polkitRunning = startPolkit(options.polkitRules);
}

SystemBus::~SystemBus()
{
    // The service would outlive its bus: end it first.
    if (const uint pid = ownerPid(kServiceName))
        ::kill(pid_t(pid), SIGKILL);
    // unshare and the shell each replace themselves by the next program, so this process is
    // polkitd itself once it is up, and its private mounts go with it.
    if (m_polkit.state() != QProcess::NotRunning) {
        m_polkit.kill();
        m_polkit.waitForFinished();
    }
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(kStartTimeoutMs))
        m_daemon.kill();
    // Qt keeps connections by name. Were this one left, the next SystemBus in the process would
    // get the old connection back instead of one to its own bus.
    QDBusConnection::disconnectFromBus(QStringLiteral("systembus-fixture"));
}

bool SystemBus::startPolkit(const QByteArray& rules)
{
    if (!QFile::exists(kPolkitd))
        return false;
    const QString actions = m_dir.filePath(QStringLiteral("polkit-actions"));
    const QString ruleFolder = m_dir.filePath(QStringLiteral("polkit-rules"));
    if (!makeSharedFolder(actions) || !makeSharedFolder(ruleFolder))
        return false;
    QFile policy(PackagingFolder() + QStringLiteral("/net.lumvex.network.policy"));
    if (!policy.open(QIODevice::ReadOnly) ||
        !writeFile(actions + QStringLiteral("/net.lumvex.network.policy"), policy.readAll()) ||
        !writeFile(ruleFolder + QStringLiteral("/50-test.rules"), rules))
        return false;
    // Only in this private mount namespace do polkit's folders show the test's files.
    m_polkit.setProcessEnvironment(environment());
    // What polkitd reports goes to the test's own standard error and is not part of log().
    m_polkit.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The word "sh" after the script becomes $0, so the actions folder is $1 and the rules folder
    // $2. The rules folder covers both places polkitd reads rules from, and a failed mount stops
    // the chain before polkitd starts.
    m_polkit.start(QStringLiteral("unshare"),
                   {QStringLiteral("--mount"), QStringLiteral("--propagation"),
                    QStringLiteral("private"), QStringLiteral("--"), QStringLiteral("sh"),
                    QStringLiteral("-c"),
                    QStringLiteral("mount --bind \"$1\" /usr/share/polkit-1/actions && "
                                   "mount --bind \"$2\" /etc/polkit-1/rules.d && "
                                   "mount --bind \"$2\" /usr/share/polkit-1/rules.d && "
                                   "exec %1 --no-debug")
                        .arg(kPolkitd),
                    QStringLiteral("sh"), actions, ruleFolder});
    const QDBusConnection bus = connect(QStringLiteral("systembus-fixture"));
    const QDeadlineTimer deadline(kStartTimeoutMs);
    // Owning its name on the bus is the sign that polkitd is ready. If the process ends early, as
    // after a failed mount, the wait ends at once.
    while (!deadline.hasExpired() && m_polkit.state() != QProcess::NotRunning) {
        if (bus.interface()->isServiceRegistered(kPolkitName).value())
            return true;
        QThread::msleep(kPollIntervalMs);
    }
    return false;
}

bool SystemBus::addPolkitRules(const QString& fileName, const QByteArray& rules)
{
    // The folder is the one mounted over polkitd's own, so the running daemon sees the new file.
    // It exists only after startPolkit() has made it; otherwise this returns false. Reusing
    // "50-test.rules" replaces the first rules.
    return writeFile(m_dir.filePath(QStringLiteral("polkit-rules/")) + fileName, rules);
}

QDBusConnection SystemBus::connect(const QString& connectionName) const
{
    return QDBusConnection::connectToBus(m_address, connectionName);
}

QProcessEnvironment SystemBus::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
    return env;
}

QString SystemBus::log() const
{
    QFile f(m_dir.filePath(QStringLiteral("bus.log")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void SystemBus::showLogAfterFailure() const
{
    // The variable counts as set even with an empty value.
    if (QTest::currentTestFailed() || qEnvironmentVariableIsSet("LUMVEX_SHOW_SERVICE_LOG"))
        qInfo().noquote() << "service log:\n" << log();
}

uint SystemBus::ownerPid(const QString& name) const
{
    const QDBusConnection bus = connect(QStringLiteral("systembus-fixture"));
    const QDBusReply<uint> pid = bus.interface()->servicePid(name);
    // An error reply, as for a name without owner, becomes 0. Callers must test for it before
    // kill(), where 0 means the caller's whole process group.
    return pid.isValid() ? pid.value() : 0;
}

} // namespace lumvex::test
