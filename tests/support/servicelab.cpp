/*
 * Puts lumvexd on a private system bus, running in the client namespace of a dial lab. ServiceLab
 * first makes the DialLab, then a wrapper script for pppd, and last the bus, whose service command
 * names the wrapper and the lab's folders. LumvexdCommand() builds that command line, and
 * CommandAs() builds one for a client program under a chosen user in the same namespace.
 */
#include "servicelab.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace lumvex::test {

namespace {

constexpr QFile::Permissions kEveryoneRuns = QFile::ReadOwner | QFile::WriteOwner |
                                             QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                             QFile::ReadOther | QFile::ExeOther;

QString buildDir()
{
    return qEnvironmentVariable("LUMVEX_TEST_BUILD_DIR", QStringLiteral(LUMVEX_BUILD_DIR));
}

} // namespace

// The path of ip is looked up here, so the command does not depend on the PATH of whatever starts
// it. Options in more come last.
QStringList LumvexdCommand(NetLab& lab, const QString& journalFolder, const QStringList& more)
{
    return QStringList{QStandardPaths::findExecutable(QStringLiteral("ip")),
                       QStringLiteral("netns"),
                       QStringLiteral("exec"),
                       lab.client().name(),
                       buildDir() + QStringLiteral("/bin/lumvexd"),
                       QStringLiteral("--journal-dir"),
                       journalFolder,
                       QStringLiteral("--resolver-file"),
                       lab.resolverFile()} +
           more;
}

// The result holds the arguments for ip and starts with "netns"; the caller supplies ip itself,
// unlike with LumvexdCommand().
QStringList CommandAs(const SystemBus& bus, NetLab& lab, uint uid, const QString& program,
                      const QStringList& arguments)
{
    // The copy is kept under the bare file name and used again by later calls, so two programs
    // with the same file name in different folders would share the first one's copy.
    const QString copy = bus.sharedFolder() + QLatin1Char('/') + QFileInfo(program).fileName();
    if (!QFile::exists(copy) &&
        (!QFile::copy(program, copy) || !QFile::setPermissions(copy, kEveryoneRuns)))
        qFatal("CommandAs: cannot copy %s", qPrintable(program));
    QStringList command{QStringLiteral("netns"), QStringLiteral("exec"), lab.client().name()};
    // Entering the namespace needs root, so the user is changed after it, by setpriv. A uid of
    // 1000 gives --reuid=1000 --regid=1000 --clear-groups, with the group id taken equal to the
    // user id; root runs the copy directly.
    if (uid != 0)
        command << QStringLiteral("setpriv") << QStringLiteral("--reuid=%1").arg(uid)
                << QStringLiteral("--regid=%1").arg(uid) << QStringLiteral("--clear-groups");
    return command << copy << arguments;
}

ServiceLab::ServiceLab(const QString& tag, const Options& options)
    : m_dial(std::make_unique<DialLab>(tag))
{
    // The stand-in finds its script through its environment, which the service sets for
    // the programs it runs: the wrapper in place of pppd passes it on.
    const platform::LinuxDialerSettings lab = m_dial->settings();
    const QString wrapper = m_tools.filePath(QStringLiteral("pppd"));
    QFile file(wrapper);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QStringLiteral("#!/bin/sh\nLUMVEX_STANDIN_PPPD_CONFIG='%1' exec '%2' \"$@\"\n")
                       .arg(m_dial->scriptPath(), DialLab::standinPath())
                       .toUtf8()) < 0)
        qFatal("ServiceLab: cannot write the pppd wrapper");
    // Linux refuses to execute a file that is still open for writing, and closing also flushes the
    // script to it.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    SystemBus::Options bus;
    bus.polkitRules = options.polkitRules;
    // The real stack replaces pppd and pptp here, while xl2tpd comes from the options either way.
    // /bin/true in place of modprobe reports success and loads nothing.
    bus.serviceCommand = LumvexdCommand(
        net(), m_journal.path(),
        {QStringLiteral("--idle-exit"), QString::number(options.idleExitSeconds),
         QStringLiteral("--pppd"), RealStackEnabled() ? QStringLiteral("/usr/sbin/pppd") : wrapper,
         QStringLiteral("--pptp"),
         RealStackEnabled() ? QStringLiteral("/usr/sbin/pptp") : DialLab::standinPath(),
         QStringLiteral("--xl2tpd"), options.xl2tpd,
         // Kernel modules are the machine's business, not a test's.
         QStringLiteral("--modprobe"), QStringLiteral("/bin/true"), QStringLiteral("--run-dir"),
         lab.runDirectory, QStringLiteral("--ppp-pid-dir"), lab.pppPidDirectory});
    m_bus = std::make_unique<SystemBus>(bus);
}

ServiceLab::~ServiceLab()
{
    m_bus.reset(); // ends the service (and its dials) before the namespaces go
    m_dial.reset();
}

// Lies in the folder that lumvexd was given as --journal-dir.
QString ServiceLab::journalFile() const
{
    return m_journal.filePath(QStringLiteral("network-journal.json"));
}

} // namespace lumvex::test
