/*
 * Passes each DNS call on to one of two backends, systemd-resolved or the resolver file. The
 * choice is made once in the constructor, and active() applies it to reading, writing and saving.
 * Restoring goes by the record's own "kind" instead, so it also works when the other backend is in
 * use now.
 */
#include "platform/linux/linuxdnsconfig.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace lumvex::platform {

// Available() is asked only for Backend::Detect; Backend::ResolverFile settles on the file without
// it.
LinuxDnsConfig::LinuxDnsConfig(Backend backend, const QString& resolverFile)
    : m_useResolved(backend == Backend::Detect && ResolvedDns::Available()), m_file(resolverFile)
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
