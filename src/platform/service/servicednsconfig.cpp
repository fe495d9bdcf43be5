/*
 * Passes DNS reads and changes for an adapter to the network service through two helpers, which
 * turn a failed call into an empty optional or false.
 */
#include "platform/service/servicednsconfig.h"

#include "networkserviceproxy.h"
#include "platform/service/serviceprotocol.h"

namespace lumvex::platform {

ServiceDnsConfig::ServiceDnsConfig(ServiceConnection& service) : m_service(service) {}

std::optional<QString> ServiceDnsConfig::staticServers(const QString& adapter)
{
    return text([&] { return m_service.proxy().StaticDnsServers(adapter); });
}

std::optional<QString> ServiceDnsConfig::learnedServers(const QString& adapter)
{
    return text([&] { return m_service.proxy().LearnedDnsServers(adapter); });
}

bool ServiceDnsConfig::writeStaticServers(const QString& adapter, const QString& servers)
{
    QStringList list;
    // A text that cannot be split, or that holds no server, fails here without a call; removing
    // the servers is done by clearStaticServers.
    if (!SplitServerList(servers, &list) || list.isEmpty())
        return false;
    return flag([&] { return m_service.proxy().WriteDnsServers(adapter, list); });
}

bool ServiceDnsConfig::clearStaticServers(const QString& adapter)
{
    return flag([&] { return m_service.proxy().ClearDnsServers(adapter); });
}

QByteArray ServiceDnsConfig::saveState(const QString&)
{
    return {};
}

bool ServiceDnsConfig::restoreState(const QByteArray&)
{
    return false;
}

std::optional<QString> ServiceDnsConfig::text(const PendingCall<QString>& makeCall)
{
    const QDBusPendingReply<QString> reply = m_service.send(makeCall);
    // Only a failed call gives nullopt; an empty answer stays a value, so callers can tell "no
    // servers" from "could not ask".
    if (reply.isError())
        return std::nullopt;
    return reply.value();
}

bool ServiceDnsConfig::flag(const PendingCall<bool>& makeCall)
{
    const QDBusPendingReply<bool> reply = m_service.send(makeCall);
    // False covers both a failed call and a service that answered false.
    return !reply.isError() && reply.value();
}

} // namespace lumvex::platform
