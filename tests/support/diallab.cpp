#include "diallab.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <csignal>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace lumvex::test {

namespace {

[[noreturn]] void die(const char* what)
{
    qFatal("DialLab: %s", what);
}

} // namespace

// unshare() moves just the calling thread; threads and child processes it starts later inherit the
// namespace. Call this before starting threads that need the mounts.
void EnterPrivateMountNamespace()
{
    static bool entered = false;
    if (entered)
        return;
    // Where "/" is a shared mount, a new namespace still passes its mounts back to the host.
    // Making the whole tree private stops that.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        die("cannot make a private mount namespace");
    entered = true;
}

QString DialLab::standinPath()
{
    return QStringLiteral(LUMVEX_STANDIN_PPPD);
}

void DialLab::bindStandinAsSystemPppd()
{
    if (RealStackEnabled())
        return;
    EnterPrivateMountNamespace();
    static bool bound = false;
    if (bound)
        return;
    if (::mount(QFile::encodeName(standinPath()).constData(), "/usr/sbin/pppd", nullptr, MS_BIND,
                nullptr) != 0)
        die("cannot bind the stand-in over /usr/sbin/pppd");
    bound = true;
}

DialLab::DialLab(const QString& tag) : m_net(std::make_unique<NetLab>(tag))
{
    EnterPrivateMountNamespace();
    if (RealStackEnabled())
        m_servers = std::make_unique<RealServers>(m_net->gateway());
    m_net->client().enter();
    for (const char* sub : {"run", "pid", "records", "sys"})
        QDir(m_dir.path()).mkdir(QString::fromLatin1(sub));
    ::chmod(QFile::encodeName(m_dir.filePath(QStringLiteral("run"))).constData(), 0700);
    m_sysfs = m_dir.filePath(QStringLiteral("sys"));
    // A sysfs mounted from inside the namespace lists the namespace's interfaces.
    if (::mount("sysfs", QFile::encodeName(m_sysfs).constData(), "sysfs", 0, nullptr) != 0)
        die("cannot mount sysfs");
    setScript({});
}

DialLab::~DialLab()
{
    ::umount2(QFile::encodeName(m_sysfs).constData(), MNT_DETACH);
    m_net->client().leave();
    m_servers.reset();
}

platform::LinuxDialerSettings DialLab::settings() const
{
    platform::LinuxDialerSettings s;
    s.runDirectory = m_dir.filePath(QStringLiteral("run"));
    s.pppPidDirectory = m_dir.filePath(QStringLiteral("pid"));
    s.sysfsRoot = m_sysfs;
    if (m_servers) {
        s.pppPidDirectory = QStringLiteral("/run"); // where the real pppd writes them
        return s;                                   // the real programs where they live
    }
    s.pppdPath = standinPath();
    s.pptpPath = standinPath();
    s.runDirectory = m_dir.filePath(QStringLiteral("run"));
    s.pppPidDirectory = m_dir.filePath(QStringLiteral("pid"));
    s.sysfsRoot = m_sysfs;
    s.environment << QStringLiteral("LUMVEX_STANDIN_PPPD_CONFIG=") + scriptPath();
    return s;
}

QString DialLab::scriptPath() const
{
    return m_dir.filePath(QStringLiteral("standin.conf"));
}

void DialLab::setScript(const QStringList& lines)
{
    if (m_servers) {
        // The outcomes the real servers can play: a refused login, a server that never
        // answers; anything else is the servers as they are.
        m_servers->setLoginsRefused(lines.contains(QStringLiteral("outcome=auth-fail")));
        m_servers->setSilent(lines.contains(QStringLiteral("outcome=silent")));
    }
    QFile file(scriptPath());
    if (!file.open(QIODevice::WriteOnly))
        die("cannot write the stand-in script");
    const QStringList base{QStringLiteral("record=") + m_dir.filePath(QStringLiteral("records")),
                           QStringLiteral("piddir=") + m_dir.filePath(QStringLiteral("pid")),
                           QStringLiteral("local=") + kLocal, QStringLiteral("remote=") + kRemote};
    file.write((base + lines).join(QLatin1Char('\n')).toUtf8() + '\n');
}

QList<QJsonObject> DialLab::records() const
{
    if (m_servers)
        return m_servers->records();
    QDir dir(m_dir.filePath(QStringLiteral("records")));
    QList<QJsonObject> out;
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files, QDir::Time | QDir::Reversed)) {
        QFile file(info.filePath());
        if (file.open(QIODevice::ReadOnly))
            out << QJsonDocument::fromJson(file.readAll()).object();
    }
    return out;
}

QStringList DialLab::leftoverFiles() const
{
    QStringList out;
    if (m_servers) // the real pppd's pid files (the guest's /run is its own)
        for (const QString& name :
             QDir(QStringLiteral("/run")).entryList({QStringLiteral("ppp*.pid")}, QDir::Files))
            out << QStringLiteral("pid/") + name;
    for (const char* sub : {"run", "pid"}) {
        QDir dir(m_dir.filePath(QString::fromLatin1(sub)));
        for (const QString& name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            out << QString::fromLatin1(sub) + QLatin1Char('/') + name;
    }
    return out;
}

void DialLab::addAccount(const QString& user, const QString& password)
{
    if (m_servers)
        m_servers->addAccount(user, password);
}

QStringList DialLab::runningPrograms() const
{
    if (m_servers)
        return DialProgramsIn(m_net->client().name());
    QStringList out;
    for (const QJsonObject& record : records())
        if (const int pid = record.value(QStringLiteral("pid")).toInt();
            pid > 0 && ::kill(pid, 0) == 0)
            out << QString::number(pid);
    return out;
}

int DialLab::dropLinks() const
{
    if (m_servers)
        return m_servers->killSessions();
    int told = 0;
    QDir dir(m_dir.filePath(QStringLiteral("pid")));
    for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("ppp-*.pid")}, QDir::Files)) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const pid_t pid = file.readLine().trimmed().toInt();
        if (pid > 0 && ::kill(pid, SIGUSR1) == 0)
            ++told;
    }
    return told;
}

bool DialLab::hasInterface(const QString& name) const
{
    // The answer is the exit status of "ip link show", run in the client's namespace.
    return m_net->client().exec({QStringLiteral("ip"), QStringLiteral("link"),
                                 QStringLiteral("show"), QStringLiteral("dev"), name}) == 0;
}

} // namespace lumvex::test
