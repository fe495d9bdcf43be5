#include "platform/service/servicednsconfig.h"

#include "networkserviceproxy.h"
#include "platform/service/serviceprotocol.h"

namespace lumvex::platform {

ServiceDnsConfig::ServiceDnsConfig(ServiceConnection& service) : m_service(service) {}

std::optional<QString> ServiceDnsConfig::staticServers(const QString& adapter)
{
    return text(m_service.proxy().StaticDnsServers(adapter));
}

std::optional<QString> ServiceDnsConfig::learnedServers(const QString& adapter)
{
    return text(m_service.proxy().LearnedDnsServers(adapter));
}

bool ServiceDnsConfig::writeStaticServers(const QString& adapter, const QString& servers)
{
    QStringList list;
    if (!SplitServerList(servers, &list) || list.isEmpty())
        return false;
    return flag(m_service.proxy().WriteDnsServers(adapter, list));
}

bool ServiceDnsConfig::clearStaticServers(const QString& adapter)
{
    return flag(m_service.proxy().ClearDnsServers(adapter));
}

QByteArray ServiceDnsConfig::saveState(const QString&)
{
    return {};
}

bool ServiceDnsConfig::restoreState(const QByteArray&)
{
    return false;
}

std::optional<QString> ServiceDnsConfig::text(QDBusPendingReply<QString> reply)
{
    reply = m_service.finish(reply);
    if (reply.isError())
        return std::nullopt;
    return reply.value();
}

bool ServiceDnsConfig::flag(QDBusPendingReply<bool> reply)
{
    reply = m_service.finish(reply);
    return !reply.isError() && reply.value();
}

} // namespace lumvex::platform
