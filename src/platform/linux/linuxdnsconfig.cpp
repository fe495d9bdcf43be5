#include "platform/linux/linuxdnsconfig.h"

#include "platform/linux/fileops.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <climits>
#include <unistd.h>

namespace lumvex::platform {

namespace {

// resolved's stub file (its own address as the one server), its list of the links'
// servers, and the stub file it ships for systems without /run.
const QStringList kResolvedFiles = {
    QStringLiteral("/run/systemd/resolve/stub-resolv.conf"),
    QStringLiteral("/run/systemd/resolve/resolv.conf"),
    QStringLiteral("/usr/lib/systemd/resolv.conf"),
    QStringLiteral("/lib/systemd/resolv.conf"),
};

} // namespace

bool LinuxDnsConfig::IsResolvedLink(const QString& path)
{
    char target[PATH_MAX];
    const ssize_t size = ::readlink(NativePath(path).constData(), target, sizeof target - 1);
    if (size <= 0)
        return false;
    const QString text = QFile::decodeName(QByteArray(target, size));
    // A relative target ("../run/systemd/resolve/stub-resolv.conf") counts from the link's
    // folder; ".." at the root stays there, as the kernel takes it.
    const QString joined = QDir::isAbsolutePath(text)
                               ? text
                               : QFileInfo(path).absolutePath() + QLatin1Char('/') + text;
    QStringList parts;
    for (const QString& part : joined.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..")) {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (part != QLatin1String("."))
            parts << part;
    }
    const QString absolute = QLatin1Char('/') + parts.join(QLatin1Char('/'));
    return kResolvedFiles.contains(absolute);
}

LinuxDnsConfig::LinuxDnsConfig(Backend backend, const QString& resolverFile, QDBusConnection bus,
                               ResolvedDns::TunnelTest isTunnel)
    : m_useResolved(backend == Backend::Detect && IsResolvedLink(resolverFile)),
      m_file(resolverFile), m_resolved(std::move(bus), std::move(isTunnel))
{
}

DnsConfig& LinuxDnsConfig::active()
{
    if (m_useResolved)
        return m_resolved;
    return m_file;
}

std::optional<QString> LinuxDnsConfig::staticServers(const QString& adapter)
{
    return active().staticServers(adapter);
}

std::optional<QString> LinuxDnsConfig::learnedServers(const QString& adapter)
{
    return active().learnedServers(adapter);
}

bool LinuxDnsConfig::writeStaticServers(const QString& adapter, const QString& servers)
{
    return active().writeStaticServers(adapter, servers);
}

bool LinuxDnsConfig::clearStaticServers(const QString& adapter)
{
    return active().clearStaticServers(adapter);
}

QByteArray LinuxDnsConfig::saveState(const QString& adapter)
{
    return active().saveState(adapter);
}

bool LinuxDnsConfig::restoreState(const QByteArray& state)
{
    // Malformed JSON or a missing kind gives an empty string, so the call returns false and
    // touches neither backend.
    const QString kind =
        QJsonDocument::fromJson(state).object().value(QStringLiteral("kind")).toString();
    if (kind == QLatin1String("resolved"))
        return m_resolved.restoreState(state);
    if (kind == QLatin1String("file"))
        return m_file.restoreState(state);
    return false;
}

} // namespace lumvex::platform
