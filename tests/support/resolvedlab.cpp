/*
 * Runs systemd-resolved and a private system bus inside a network namespace, and ends both again.
 * The constructor gets the package folder from a script, writes the accounts and settings into a
 * temporary folder, and starts one process whose shell script mounts them, puts the bus in the
 * background and turns into resolved. The bus is therefore known by its pid file, while resolved
 * is m_process itself. The accessors look in from outside: bus() through the socket, resolvConf()
 * through resolved's root under /proc, log() through the output file. stop() serves the destructor
 * and a failed start alike.
 */
#include "resolvedlab.h"

#include "skip.h"

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <csignal>

namespace lumvex::test {

namespace {

// Bounds the wait for resolved's bus name, and in stop() separately the wait for resolved and the
// wait for the bus to end.
constexpr int kStartTimeoutMs = 20000;
constexpr int kPollIntervalMs = 50;
const QString kResolvedName = QStringLiteral("org.freedesktop.resolve1");
const char kConnectionName[] = "resolved-lab";

// The tests' system bus policy (as SystemBus has it) and resolved's own.
const char kBusConfig[] =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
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
  </policy>
  <include>%2/usr/share/dbus-1/system.d/org.freedesktop.resolve1.conf</include>
%3</busconfig>
)";

// The empty FallbackDNS clears the list built into resolved, which leaving the key out would keep.
// With the stub listener off, nothing of resolved listens on 127.0.0.53.
const char kResolvedConfig[] = "[Resolve]\nFallbackDNS=\nLLMNR=no\nMulticastDNS=no\nDNSSEC=no\n"
                               "Cache=no\nDNSStubListener=no\n";

// Runs in the new mount namespace: $1 the lab folder, $2 the unpacked package. resolved
// refuses a /run/systemd/resolve it does not own, so only /run/systemd is made.
const char kScript[] =
    "set -e; lab=$1; pkg=$2\n"
    "mount -t tmpfs -o mode=0755 tmpfs /run\n"
    "mkdir -p /run/systemd/resolved.conf.d\n"
    "cp \"$lab/resolved.conf\" /run/systemd/resolved.conf.d/lab.conf\n"
    "mount --bind \"$lab/passwd\" /etc/passwd\n"
    "mount --bind \"$lab/group\" /etc/group\n"
    "mount --bind \"$lab/resolv.conf\" /etc/resolv.conf\n"
    "dbus-daemon --config-file=\"$lab/bus.conf\" --nofork --nopidfile &\n"
    "echo $! > \"$lab/bus.pid\"\n"
    "i=0; while [ ! -S \"$lab/bus\" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n"
    "export DBUS_SYSTEM_BUS_ADDRESS=\"unix:path=$lab/bus\"\n"
    "exec \"$pkg/lib/systemd/systemd-resolved\"\n";

// Replaces what the file held; a short write counts as a failure.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as empty, the same as an empty one. stop() builds on this:
// without bus.pid the number does not parse and there is no bus to end.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The machine's passwd and group with resolved's user added when it lacks one.
bool writeAccounts(const QString& folder)
{
    QByteArray passwd = readFile(QStringLiteral("/etc/passwd"));
    QByteArray group = readFile(QStringLiteral("/etc/group"));
    // The newline in front ties the match to the start of a line, so a longer account name that
    // ends in systemd-resolve does not count.
    if (!passwd.contains("\nsystemd-resolve:"))
        passwd += "systemd-resolve:x:64991:64991:systemd Resolver:/:/usr/sbin/nologin\n";
    if (!group.contains("\nsystemd-resolve:"))
        group += "systemd-resolve:x:64991:\n";
    // These are copies in the lab folder; the script binds them over /etc/passwd and /etc/group in
    // its own mount namespace, so the machine's files stay as they are.
    return writeFile(folder + QStringLiteral("/passwd"), passwd) &&
           writeFile(folder + QStringLiteral("/group"), group);
}

} // namespace

// Blocks until resolved owns its name on the bus, so a lab that was constructed can be asked at
// once.
ResolvedLab::ResolvedLab(const NetNamespace& ns, const QStringList& busPolicies)
{
    requireRoot(QStringLiteral("a real systemd-resolved in a namespace"));
    // The package is kept in the build folder, fetched by its first run.
    const QString build =
        qEnvironmentVariable("LUMVEX_TEST_BUILD_DIR", QStringLiteral(LUMVEX_BUILD_DIR));
    QProcess fetch;
    fetch.start(QStringLiteral(LUMVEX_SOURCE_DIR "/tests/support/fetch-resolved"), {build});
    // Five minutes leave room for the download on the first run.
    fetch.waitForFinished(300000);
    // The script's standard output is taken as the path of the unpacked package, its standard
    // error as the reason shown when the test is skipped.
    const QString package = QString::fromLocal8Bit(fetch.readAllStandardOutput()).trimmed();
    if (fetch.exitStatus() != QProcess::NormalExit || fetch.exitCode() != 0)
        skipTest(QString::fromLocal8Bit(fetch.readAllStandardError()).trimmed());

    // resolved reaches the bus socket in here after it dropped root.
    if (!m_dir.isValid() ||
        !QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                 QFile::ExeOwner | QFile::ReadGroup |
                                                 QFile::ExeGroup | QFile::ReadOther |
                                                 QFile::ExeOther))
        qFatal("cannot make the lab folder");
    const QString lab = m_dir.path();
    m_address = QStringLiteral("unix:path=") + lab + QStringLiteral("/bus");
    QString includes;
    for (const QString& policy : busPolicies)
        includes += QStringLiteral("  <include>%1</include>\n").arg(policy);
    // The three-argument arg() fills %1, %2 and %3 in one pass, so a percent sign inside a path or
    // an include is not taken for another placeholder.
    if (!writeAccounts(lab) || !writeFile(lab + QStringLiteral("/resolv.conf"), "# none\n") ||
        !writeFile(lab + QStringLiteral("/resolved.conf"), kResolvedConfig) ||
        !writeFile(lab + QStringLiteral("/bus.conf"),
                   QString::fromLatin1(kBusConfig)
                       .arg(lab + QStringLiteral("/bus"), package, includes)
                       .toUtf8()))
        qFatal("cannot write the lab's files");
    // The bus inherits this output from the shell, so both programs write to one file. log() can
    // read it while they run, and no pipe has to be drained.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(lab + QStringLiteral("/log"));
    // After the script text, sh takes its $0, then lab as $1 and package as $2. ip, unshare and sh
    // each exec the next program, so the pid of m_process ends up as resolved's. The script waits
    // up to 200 times 0.05 s, about 10 s, for the bus socket, which fits into the 20 s allowed
    // here.
    m_process.start(QStringLiteral("ip"),
                    {QStringLiteral("netns"), QStringLiteral("exec"), ns.name(),
                     QStringLiteral("unshare"), QStringLiteral("--mount"),
                     QStringLiteral("--propagation"), QStringLiteral("private"),
                     QStringLiteral("sh"), QStringLiteral("-c"), QString::fromLatin1(kScript),
                     QStringLiteral("sh"), lab, package});
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
        // The socket shows that the bus listens, not that resolved is ready; the registered name
        // shows that.
        if (QFile::exists(lab + QStringLiteral("/bus"))) {
            const QDBusConnection connection = bus();
            if (connection.isConnected() &&
                connection.interface()->isServiceRegistered(kResolvedName).value())
                return;
        }
        QThread::msleep(kPollIntervalMs);
    }
    const QString output = log();
    // qFatal() ends the program without running destructors, so the bus and resolved have to be
    // stopped here or they would be left behind.
    stop();
    qFatal("systemd-resolved did not come up:\n%s", qPrintable(output));
}

ResolvedLab::~ResolvedLab()
{
    stop();
}

// Ends things in the reverse order of their start: the test's connection, resolved, then the bus
// that resolved talks to.
void ResolvedLab::stop()
{
    // Qt keeps a connection under its name until told otherwise. Without this, the next lab in the
    // same test program would be handed the connection to this one's bus.
    QDBusConnection::disconnectFromBus(QString::fromLatin1(kConnectionName));
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(kStartTimeoutMs))
            m_process.kill();
    }
    bool ok = false;
    // The script started the bus in the background, so QProcess does not know it and it has to be
    // signalled by pid. The check for a positive number matters because kill() with zero or a
    // negative pid addresses whole process groups.
    const int busPid = readFile(m_dir.path() + QStringLiteral("/bus.pid")).trimmed().toInt(&ok);
    if (!ok || busPid <= 0 || ::kill(busPid, SIGTERM) != 0)
        return;
    // The bus takes its socket away as it ends; the folder goes only after that.
    const QDeadlineTimer deadline(kStartTimeoutMs);
    // Signal 0 sends nothing and tells whether the pid still exists, so a bus that died without
    // removing its socket ends the wait too. The pause is 50 / 5 = 10 ms.
    while (!deadline.hasExpired() && QFile::exists(m_dir.path() + QStringLiteral("/bus")) &&
           ::kill(busPid, 0) == 0)
        QThread::msleep(kPollIntervalMs / 5);
}

// Repeated calls share one connection, because Qt looks it up by its name and dials the address
// when there is none yet.
QDBusConnection ResolvedLab::bus() const
{
    return QDBusConnection::connectToBus(m_address, QString::fromLatin1(kConnectionName));
}

// Empty when resolved is not running, since processId() is then 0 and no such /proc entry exists.
QByteArray ResolvedLab::resolvConf() const
{
    // The file lies in resolved's own /run: reached through its process's root.
    return readFile(
        QStringLiteral("/proc/%1/root/run/systemd/resolve/resolv.conf").arg(m_process.processId()));
}

QString ResolvedLab::log() const
{
    return QString::fromLocal8Bit(readFile(m_dir.path() + QStringLiteral("/log")));
}

} // namespace lumvex::test
