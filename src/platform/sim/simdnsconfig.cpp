/*
 * Keeps static and learned DNS servers per adapter in memory and logs each change as
 * "adapter=servers" in m_writes. saveState captures an adapter's static list as JSON, and
 * restoreState replays it through the ordinary write and clear methods, so restores appear in the
 * log too.
 */
#include "platform/sim/simdnsconfig.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace lumvex::platform {

SimDnsConfig::SimDnsConfig()
{
    m_adapters.insert(QStringLiteral("eth0"), {QString(), QStringLiteral("192.168.1.1")});
}

SimDnsConfig SimDnsConfig::bare()
{
    return SimDnsConfig(Bare{});
}

std::optional<QString> SimDnsConfig::staticServers(const QString& adapter)
{
    if (!m_readable)
        return std::nullopt;
    // An unknown adapter gives an empty string and is not added; only unreadable settings give
    // std::nullopt.
    return m_adapters.value(adapter).staticServers;
}

std::optional<QString> SimDnsConfig::learnedServers(const QString& adapter)
{
    if (!m_readable)
        return std::nullopt;
    return m_adapters.value(adapter).learnedServers;
}

bool SimDnsConfig::writeStaticServers(const QString& adapter, const QString& servers)
{
    QStringList list;
    // The list is checked before anything is stored, so a refused one changes neither the adapter
    // nor the log. An empty list is refused too; removing servers is left to clearStaticServers.
    if (!SplitServerList(servers, &list) || list.isEmpty())
        return false;
    m_adapters[adapter].staticServers = list.join(QLatin1Char(','));
    m_writes << adapter + QLatin1Char('=') + list.join(QLatin1Char(','));
    return true;
}

bool SimDnsConfig::clearStaticServers(const QString& adapter)
{
    m_adapters[adapter].staticServers.clear();
    m_writes << adapter + QLatin1Char('=');
    return true;
}

QByteArray SimDnsConfig::saveState(const QString& adapter)
{
    QJsonObject o;
    o[QStringLiteral("adapter")] = adapter;
    o[QStringLiteral("static")] = m_adapters.value(adapter).staticServers;
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

bool SimDnsConfig::restoreState(const QByteArray& state)
{
    // Bytes that are not valid JSON parse to an empty object, so they end at the empty adapter
    // check below and return false.
    const QJsonObject o = QJsonDocument::fromJson(state).object();
    const QString adapter = o.value(QStringLiteral("adapter")).toString();
    if (adapter.isEmpty())
        return false;
    const QString servers = o.value(QStringLiteral("static")).toString();
    return servers.isEmpty() ? clearStaticServers(adapter) : writeStaticServers(adapter, servers);
}

} // namespace lumvex::platform
