#include "backend/connectionreports.h"

#include "backend/endpoints.h"
#include "backend/serviceclient.h"

#include <lumvex/buildconfig.h>

namespace lumvex {

FormFields HeartbeatFields(const ConnectionReport& r)
{
    return {{QStringLiteral("serverip"), r.serverAddress},
            {QStringLiteral("userpeerip"), r.localAddress},
            {QStringLiteral("clientip"), r.tunnelAddress},
            {QStringLiteral("uniqueid"), r.connectionId},
            {QStringLiteral("username"), r.userName},
            {QStringLiteral("xmitdata"), QString::number(r.sentBytes)},
            {QStringLiteral("recvdata"), QString::number(r.receivedBytes)},
            {QStringLiteral("onlinetime"), QString::number(r.onlineMs)}};
}

// The key "clientip" holds another address here than in the heartbeat, so the two lists cannot
// share their code without changing what the back end receives.
FormFields StopReportFields(const ConnectionReport& r)
{
    return {{QStringLiteral("serverip"), r.serverAddress},
            {QStringLiteral("clientip"), r.localAddress},
            {QStringLiteral("uniqueid"), r.connectionId},
            {QStringLiteral("username"), r.userName},
            {QStringLiteral("xmitdata"), QString::number(r.sentBytes)},
            {QStringLiteral("recvdata"), QString::number(r.receivedBytes)},
            {QStringLiteral("onlinetime"), QString::number(r.onlineMs)}};
}

HeartbeatReplyCodes HeartbeatReplyCodes::FromBuildConfig()
{
    return {QLatin1String(config::kOverLimitReplyCode), QLatin1String(config::kExpiredReplyCode),
            QLatin1String(config::kUsedUpReplyCode)};
}

HeartbeatVerdict ClassifyHeartbeatReply(const QString& body, const HeartbeatReplyCodes& codes)
{
    // Tested before the codes, so that a code left empty in the build configuration cannot match
    // an empty reply.
    if (body.isEmpty())
        return HeartbeatVerdict::Carry;
    // No trimming or case folding takes place: a code followed by a line break gives Carry. Should
    // two codes be equal, the earlier test wins.
    if (body == codes.overLimit)
        return HeartbeatVerdict::OverLimit;
    if (body == codes.expired)
        return HeartbeatVerdict::Expired;
    if (body == codes.usedUp)
        return HeartbeatVerdict::UsedUp;
    return HeartbeatVerdict::Carry;
}

void SendHeartbeat(const ServiceClient& client, const ConnectionReport& report, QObject* context,
                   ReportReply then)
{
    client.postOnceLater(Endpoint::StatusCheck, HeartbeatFields(report), context, std::move(then));
}

void SendStopReport(const ServiceClient& client, const ConnectionReport& report, QObject* context,
                    ReportReply then)
{
    client.postOnceLater(Endpoint::StopCheck, StopReportFields(report), context, std::move(then));
}

} // namespace lumvex
