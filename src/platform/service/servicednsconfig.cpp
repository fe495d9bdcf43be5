/*
 * Reads and changes an adapter's DNS servers through calls of the network service, with text()
 * serving the reads and flag() the writes. Neither passes on why a call failed; that is left to
 * the ServiceConnection.
 */
#include "platform/service/servicednsconfig.h"

#include "platform/service/serviceprotocol.h"

namespace lumvex::platform {

ServiceDnsConfig::ServiceDnsConfig(ServiceConnection& service) : m_service(service) {}

std::optional<QString> ServiceDnsConfig::staticServers(const QString& adapter)
{
    return text(netservice::kStaticDnsServers, adapter);
}

std::optional<QString> ServiceDnsConfig::learnedServers(const QString& adapter)
{
    return text(netservice::kLearnedDnsServers, adapter);
}

bool ServiceDnsConfig::writeStaticServers(const QString& adapter, const QString& servers)
{
    QStringList list;
    // Text that does not split, or that yields no server, fails here without a call; removing
    // servers is the job of clearStaticServers().
    if (!SplitServerList(servers, &list) || list.isEmpty())
        return false;
    return flag(netservice::kWriteDnsServers, {adapter, list});
}

bool ServiceDnsConfig::clearStaticServers(const QString& adapter)
{
    return flag(netservice::kClearDnsServers, {adapter});
}

QByteArray ServiceDnsConfig::saveState(const QString&)
{
    return {};
}

bool ServiceDnsConfig::restoreState(const QByteArray&)
{
    return false;
}

// std::nullopt means the read failed, while an empty string is an answer from the service.
std::optional<QString> ServiceDnsConfig::text(const QString& method, const QString& adapter)
{
    const QDBusMessage reply = m_service.call(method, {adapter});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().first().toString();
}

// False stands both for a failed call and for a service that answered false.
bool ServiceDnsConfig::flag(const QString& method, const QList<QVariant>& arguments)
{
    const QDBusMessage reply = m_service.call(method, arguments);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().first().toBool();
}

} // namespace lumvex::platform
