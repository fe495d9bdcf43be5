#include "backend/discovery.h"

#include "common/appstate.h"
#include "common/textsplit.h"

namespace lumvex {

DiscoveryReply ParseDiscoveryReply(const QString& body)
{
    const auto fields = SplitIntoSlots<5>(body, QStringLiteral("|"));
    const auto addresses = SplitIntoSlots<5>(fields[0], QStringLiteral("-"));
    const auto version = SplitIntoSlots<5>(fields[1], QStringLiteral("-"));
    const auto download = SplitIntoSlots<5>(SplitIntoSlots<5>(fields[3], QStringLiteral("("))[0],
                                            QStringLiteral(")"));

    DiscoveryReply reply;
    reply.LocalAddress = addresses[0];
    reply.BypassAddress = addresses[1];
    reply.LatestVersion = version[0];
    reply.UpdateLevel = version[1];
    reply.VersionExtra = version[2];
    reply.HeartbeatIntervalMs = version[3];
    reply.BackendHost = fields[2];
    reply.DownloadUrl = download[0];
    reply.Extra = fields[4];
    return reply;
}

ServiceHosts SelectServiceHosts(bool primaryAnswered, const QString& backendHost,
                                const QString& fallbackCheckHost)
{
    if (primaryAnswered)
        return {backendHost, fallbackCheckHost};
    return {fallbackCheckHost, backendHost};
}

void ApplyDiscovery(LoginState& login, const DiscoveryReply& reply, const ServiceHosts& hosts)
{
    login.LocalAddress = reply.LocalAddress;
    login.BypassAddress = reply.BypassAddress;
    login.LatestVersion = reply.LatestVersion;
    login.UpdateLevel = reply.UpdateLevel;
    login.HeartbeatIntervalMs = reply.HeartbeatIntervalMs;
    login.DownloadUrl = reply.DownloadUrl;
    login.ServiceHost = hosts.ServiceHost;
    login.FallbackServiceHost = hosts.FallbackServiceHost;
}

} // namespace lumvex
