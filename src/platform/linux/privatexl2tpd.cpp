/*
 * Lays out the folder of an xl2tpd that serves a single dial and later finds the pppd which that
 * xl2tpd runs. The arguments from prepare name files in m_directory, and the same folder path on a
 * command line is how isOurs knows a process again. The settings are held by reference, so they
 * must outlive the object.
 */
#include "platform/linux/privatexl2tpd.h"

#include "platform/linux/dialfiles.h"

#include <QDir>
#include <QFile>

namespace lumvex::platform {

namespace {

pid_t ParentOf(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    const QByteArray text = stat.readAll();
    // Cutting after the last parenthesis leaves the state first and the parent second: "42 (a) b)
    // S 7 1" gives "S", "7", "1", hence 7.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 1).simplified().split(' ');
    return fields.size() > 1 ? pid_t(fields[1].toInt()) : 0;
}

} // namespace

PrivateXl2tpd::PrivateXl2tpd(const LinuxDialerSettings& settings, quint32 handle)
    : m_settings(settings), m_directory(DialDirectory(settings.runDirectory, handle))
{
}

QString PrivateXl2tpd::path(const char* name) const
{
    return m_directory + QLatin1Char('/') + QLatin1String(name);
}

QStringList PrivateXl2tpd::prepare(const PppRun& run) const
{
    if (!MakePrivateDir(m_settings.runDirectory) || !MakePrivateDir(m_directory))
        return {};
    const QString options = path("ppp-options");
    const int port = FreeUdpPort(m_settings.l2tpPort);
    // Writing stops at the first file that fails, and the empty list then tells the caller that
    // there is nothing to start.
    const bool ok = WritePrivateFile(options, L2tpPppOptionsFile(run).toUtf8()) &&
                    WritePrivateFile(path("xl2tpd.conf"),
                                     Xl2tpdConfig(run.serverIPv4, port, options).toUtf8()) &&
                    WritePrivateFile(path("l2tp-secrets"), {});
    if (!ok)
        return {};
    return {QStringLiteral("-D"), QStringLiteral("-c"), path("xl2tpd.conf"),
            QStringLiteral("-s"), path("l2tp-secrets"), QStringLiteral("-C"),
            path("l2tp-control"), QStringLiteral("-p"), path("xl2tpd.pid")};
}

bool PrivateXl2tpd::isOurs(pid_t pid) const
{
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    // The slash at the end keeps a folder whose name merely begins like this one from matching.
    return pid > 0 && cmdline.open(QIODevice::ReadOnly) &&
           cmdline.readAll().contains(QFile::encodeName(m_directory + QLatin1Char('/')));
}

pid_t PrivateXl2tpd::pppd(const QString& pppPidFile, pid_t xl2tpd) const
{
    if (const pid_t listed = ReadPidFile(pppPidFile); isOurs(listed))
        return listed;
    // pppd removes its pid file on its way out, and its command line is gone while it
    // closes its interface; until it has ended it is still xl2tpd's child (and xl2tpd
    // starts nothing else).
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        // ParentOf gives 0 for a process it cannot read, so without the test for a positive xl2tpd
        // such a process would match an xl2tpd of 0. Entries that are not numbers, such as "self",
        // fail the conversion.
        if (number && xl2tpd > 0 && ParentOf(pid) == xl2tpd && ProcessAlive(pid))
            return pid;
    }
    return 0;
}

} // namespace lumvex::platform
