#include "realservers.h"

#include "netnamespace.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <sys/mount.h>
#include <sys/stat.h>

namespace lumvex::test {

namespace {

constexpr int kStartWaitMs = 20000;
constexpr int kPollMs = 20;
constexpr int kStopWaitMs = 5000;
const char* const kPppDir = "/etc/ppp";

[[noreturn]] void die(const QString& what)
{
    qFatal("RealServers: %s", qPrintable(what));
}

void writeFile(const QString& path, const QByteArray& text,
               QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        die(QStringLiteral("cannot write ") + path);
    file.close();
    file.setPermissions(permissions);
}

// A word of chap-secrets: quoted, with backslash and quote escaped (pppd's getword).
QByteArray secretsWord(const QString& text)
{
    QByteArray out = text.toUtf8();
    out.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + out + '"';
}

// A peer's name as a server's pppd looks it up and reports it: it cleans the name it
// received into its visible form (slprintf's %v: M- before each byte with the high bit
// set, ^ before control characters), so a name in UTF-8 matches only that form.
QByteArray visibleName(const QString& name)
{
    QByteArray out;
    for (char ch : name.toUtf8()) {
        auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80) {
            out += "M-";
            c &= 0x7f;
        }
        if (c < 0x20 || c == 0x7f) {
            out += '^';
            c ^= 0x40;
        }
        out += char(c);
    }
    return out;
}

// /etc/ppp as a tmpfs holding a copy of the machine's files, in this process's mount
// namespace (which the caller made private).
void overlayPppDir(const QString& copy)
{
    if (QProcess::execute(QStringLiteral("cp"),
                          {QStringLiteral("-a"), QString::fromLatin1(kPppDir), copy}) != 0)
        die(QStringLiteral("cannot copy /etc/ppp"));
    if (::mount("tmpfs", kPppDir, "tmpfs", 0, "mode=0755") != 0)
        die(QStringLiteral("cannot mount a tmpfs over /etc/ppp"));
    if (QProcess::execute(
            QStringLiteral("sh"),
            {QStringLiteral("-c"), QStringLiteral("cp -a '%1'/. /etc/ppp/").arg(copy)}) != 0)
        die(QStringLiteral("cannot fill /etc/ppp"));
}

const QByteArray kServerOptions = "name lumvex-server\n"
                                  "refuse-pap\nrefuse-chap\nrefuse-mschap\nrefuse-eap\n"
                                  "require-mschap-v2\n"
                                  "nobsdcomp\nnodeflate\n"
                                  "nodefaultroute\nnoproxyarp\n"
                                  "lcp-echo-interval 0\nlcp-echo-failure 0\n";

} // namespace

bool RealStackEnabled()
{
    return qEnvironmentVariableIntValue("LUMVEX_REAL_STACK") == 1;
}

RealServers::RealServers(NetNamespace& gateway) : m_gateway(gateway)
{
    const QString dir = m_dir.path();
    QDir(dir).mkdir(QStringLiteral("records"));
    overlayPppDir(dir + QStringLiteral("/etc-ppp"));
    writeSecrets();
    // Debian's auth-up hooks; the record is the peer's name after a successful login.
    writeFile(QStringLiteral("/etc/ppp/auth-up"),
              QStringLiteral("#!/bin/sh\nf='%1/records/'\"$(date +%s%N)-$$\"\n"
                             "printf '%s\\n' \"$2\" > \"$f.tmp\" && mv \"$f.tmp\" \"$f\"\n")
                  .arg(dir)
                  .toUtf8(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QByteArray options =
        kServerOptions + "debug\nlogfile " + QFile::encodeName(dir) + "/pppd.log\n";
    writeFile(dir + QStringLiteral("/mppe.options"),
              options + "require-mppe-128\nipparam pptpd-mppe\n");
    writeFile(dir + QStringLiteral("/plain.options"), options + "nomppe\nipparam pptpd-plain\n");
    writeFile(dir + QStringLiteral("/lns.options"), options + "nomppe\nipparam xl2tpd\n");
    for (const auto& [name, address] : {std::pair{QStringLiteral("mppe"), kMppeServer},
                                        std::pair{QStringLiteral("plain"), kPlainServer}})
        writeFile(dir + QStringLiteral("/%1.conf").arg(name),
                  QStringLiteral("option %1/%2.options\nlocalip 10.98.0.1\nremoteip 10.98.0.2\n"
                                 "listen %3\nconnections 4\n")
                      .arg(dir, name, address)
                      .toUtf8());
    writeFile(dir + QStringLiteral("/xl2tpd.conf"),
              QStringLiteral("[global]\nlisten-addr = %1\nport = 1701\n\n[lns default]\n"
                             "ip range = 10.98.0.2-10.98.0.2\nlocal ip = 10.98.0.1\n"
                             "require authentication = yes\nname = lumvex-server\n"
                             "length bit = yes\npppoptfile = %2/lns.options\n")
                  .arg(kMppeServer, dir)
                  .toUtf8());
    writeFile(dir + QStringLiteral("/l2tp-secrets"), {});

    m_gateway.ip({QStringLiteral("addr"), QStringLiteral("add"),
                  kPlainServer + QStringLiteral("/32"), QStringLiteral("dev"),
                  QStringLiteral("lo")});
    // Beyond the tunnel: a host only the tunnel reaches (the stand-in answers it too).
    m_gateway.ip({QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("198.18.7.7/32"),
                  QStringLiteral("dev"), QStringLiteral("lo")});

    // -i: the options' ipparam, not the client's address.
    start(m_pptpd, {QStringLiteral("/usr/sbin/pptpd"), QStringLiteral("-f"), QStringLiteral("-i"),
                    QStringLiteral("-c"), dir + QStringLiteral("/mppe.conf"), QStringLiteral("-p"),
                    dir + QStringLiteral("/mppe.pid")});
    start(m_plainPptpd,
          {QStringLiteral("/usr/sbin/pptpd"), QStringLiteral("-f"), QStringLiteral("-i"),
           QStringLiteral("-c"), dir + QStringLiteral("/plain.conf"), QStringLiteral("-p"),
           dir + QStringLiteral("/plain.pid")});
    start(m_lns, {QStringLiteral("/usr/sbin/xl2tpd"), QStringLiteral("-D"), QStringLiteral("-c"),
                  dir + QStringLiteral("/xl2tpd.conf"), QStringLiteral("-s"),
                  dir + QStringLiteral("/l2tp-secrets"), QStringLiteral("-C"),
                  dir + QStringLiteral("/l2tp-control"), QStringLiteral("-p"),
                  dir + QStringLiteral("/xl2tpd.pid")});
    waitForListener(kMppeServer, QStringLiteral("tcp:1723"));
    waitForListener(kPlainServer, QStringLiteral("tcp:1723"));
    waitForListener(kMppeServer, QStringLiteral("udp:1701"));
}

RealServers::~RealServers()
{
    setSilent(false);
    killSessions();
    for (QProcess* p : {&m_pptpd, &m_plainPptpd, &m_lns}) {
        if (p->state() == QProcess::NotRunning)
            continue;
        p->terminate();
        if (!p->waitForFinished(kStopWaitMs)) {
            p->kill();
            p->waitForFinished();
        }
    }
    // pptpd's control processes end with their sessions; wait for the last of them.
    const QDeadlineTimer deadline(kStopWaitMs);
    while (sessions() > 0 && !deadline.hasExpired())
        QThread::msleep(kPollMs);
    ::umount2(kPppDir, MNT_DETACH);
}

void RealServers::start(QProcess& process, const QStringList& command)
{
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A /run of their own: a server's pppd writes /run/pppN.pid like the client's, and its
    // ppp0 in the gateway's namespace would take the client's file (or leave one when killed).
    // The servers' own folder stays visible where it lies under /run (TMPDIR may put it there).
    static const QString script = QStringLiteral(
        "dir=$1; shift; mount --bind /run /mnt && mount -t tmpfs -o mode=0755 tmpfs /run && "
        "mkdir -p /run/lock || exit 1; "
        "case $dir in /run/*) mkdir -p \"$dir\" && mount --bind \"/mnt/${dir#/run/}\" \"$dir\" "
        "|| exit 1;; esac; umount -l /mnt; exec \"$@\"");
    process.start(QStringLiteral("ip"),
                  QStringList{QStringLiteral("netns"), QStringLiteral("exec"), m_gateway.name(),
                              QStringLiteral("unshare"), QStringLiteral("-m"), QStringLiteral("sh"),
                              QStringLiteral("-c"), script, QStringLiteral("sh"), m_dir.path()} +
                      command);
    if (!process.waitForStarted())
        die(QStringLiteral("cannot start ") + command.value(0));
}

void RealServers::waitForListener(const QString& address, const QString& protocolPort)
{
    const QString protocol = protocolPort.section(QLatin1Char(':'), 0, 0);
    const QString port = protocolPort.section(QLatin1Char(':'), 1);
    const QDeadlineTimer deadline(kStartWaitMs);
    while (!deadline.hasExpired()) {
        QString out;
        m_gateway.exec(
            {QStringLiteral("ss"), QStringLiteral("-Hln"),
             protocol == QLatin1String("tcp") ? QStringLiteral("-t") : QStringLiteral("-u")},
            &out);
        if (out.contains(address + QLatin1Char(':') + port))
            return;
        QThread::msleep(kPollMs);
    }
    die(QStringLiteral("no listener on %1 %2:\n%3").arg(protocolPort, address, log()));
}

void RealServers::addAccount(const QString& user, const QString& password)
{
    m_accounts.insert(user, password);
    writeSecrets();
}

void RealServers::setLoginsRefused(bool refused)
{
    // Each account stays (a pppd without any secret for its peer would not even start
    // the login), with a secret the client does not know.
    m_loginsRefused = refused;
    writeSecrets();
}

void RealServers::setSilent(bool silent)
{
    // Stopped, pptpd accepts no control connection (the kernel only queues them) and the
    // LNS answers no tunnel request; sessions already up have processes of their own.
    for (const QProcess* p : {&m_pptpd, &m_plainPptpd, &m_lns})
        if (p->processId() > 0)
            ::kill(pid_t(p->processId()), silent ? SIGSTOP : SIGCONT);
}

void RealServers::writeSecrets() const
{
    QByteArray text = "# client server secret addresses\n";
    for (auto it = m_accounts.cbegin(); it != m_accounts.cend(); ++it)
        text +=
            secretsWord(QString::fromLatin1(visibleName(it.key()))) + " * " +
            secretsWord(m_loginsRefused ? QStringLiteral("refused ") + it.value() : it.value()) +
            " *\n";
    writeFile(QStringLiteral("/etc/ppp/chap-secrets"), text);
}

QList<QJsonObject> RealServers::records() const
{
    // A server's pppd runs auth-up beside the rest of the session: a client may be
    // connected before the record of its login is written.
    const QDeadlineTimer deadline(kStopWaitMs);
    while (!ProgramsIn(m_gateway.name(), {QStringLiteral("auth-up")}).isEmpty() &&
           !deadline.hasExpired())
        QThread::msleep(kPollMs);
    QList<QJsonObject> out;
    const QDir dir(m_dir.filePath(QStringLiteral("records")));
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        if (name.endsWith(QLatin1String(".tmp")))
            continue;
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = file.readAll().split('\n');
        QJsonObject record{{QStringLiteral("user"), QString::fromLatin1(lines.value(0))}};
        for (auto it = m_accounts.cbegin(); it != m_accounts.cend(); ++it)
            if (visibleName(it.key()) == lines.value(0))
                record = {{QStringLiteral("user"), it.key()},
                          {QStringLiteral("password"), it.value()}};
        out << record;
    }
    return out;
}

int RealServers::killSessions() const
{
    int killed = 0;
    for (const QString& line : DialProgramsIn(m_gateway.name()))
        if (line.endsWith(QLatin1String(" pppd")) &&
            ::kill(line.section(' ', 0, 0).toInt(), SIGKILL) == 0)
            ++killed;
    return killed;
}

int RealServers::sessions() const
{
    return int(DialProgramsIn(m_gateway.name()).filter(QStringLiteral(" pppd")).size());
}

QString RealServers::log() const
{
    QString out;
    for (const QProcess* p : {&m_pptpd, &m_plainPptpd, &m_lns})
        out += QString::fromLocal8Bit(const_cast<QProcess*>(p)->readAll());
    QFile pppd(m_dir.filePath(QStringLiteral("pppd.log")));
    if (pppd.open(QIODevice::ReadOnly))
        out += QStringLiteral("\nthe servers' pppd:\n") + QString::fromLocal8Bit(pppd.readAll());
    return out;
}

QStringList DialProgramsIn(const QString& netnsName)
{
    return ProgramsIn(netnsName, {QStringLiteral("pppd"), QStringLiteral("pptp"),
                                  QStringLiteral("xl2tpd"), QStringLiteral("pptpctrl")});
}

QStringList ProgramsIn(const QString& netnsName, const QStringList& names)
{
    struct stat wanted
    {
    };
    if (::stat(QFile::encodeName(QStringLiteral("/run/netns/") + netnsName).constData(), &wanted) !=
        0)
        return {};
    QStringList out;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (pid.toInt() <= 0)
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        const QString name = QString::fromLatin1(comm.readAll().trimmed());
        if (!names.contains(name))
            continue;
        struct stat ns
        {
        };
        if (::stat(QFile::encodeName(QStringLiteral("/proc/%1/ns/net").arg(pid)).constData(),
                   &ns) == 0 &&
            ns.st_ino == wanted.st_ino && ns.st_dev == wanted.st_dev)
            out << pid + QLatin1Char(' ') + name;
    }
    return out;
}

} // namespace lumvex::test
