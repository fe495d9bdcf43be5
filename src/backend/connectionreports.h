#pragma once

#include "backend/formencoding.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

class QObject;

namespace lumvex {

class ServiceClient;

// What the client tells the back end about a live connection: the heartbeat
// ("statuscheck") while it is up, the stop report ("stopcheck") when it ends.

struct ConnectionReport
{
    QString serverAddress;
    QString localAddress;  // the client's address as discovery saw it
    QString tunnelAddress; // the tunnel's client address (heartbeat only; may be empty)
    QString connectionId;
    QString userName;
    quint32 sentBytes = 0;
    quint32 receivedBytes = 0;
    qint64 onlineMs = 0;
};

// serverip, userpeerip, clientip (the tunnel address), uniqueid, username, xmitdata,
// recvdata, onlinetime.
FormFields HeartbeatFields(const ConnectionReport& report);
// serverip, clientip (the local address), uniqueid, username, xmitdata, recvdata,
// onlinetime.
FormFields StopReportFields(const ConnectionReport& report);

// The three heartbeat reply codes, shared with the back end (build configuration).
struct HeartbeatReplyCodes
{
    QString overLimit;
    QString expired;
    QString usedUp;

    static HeartbeatReplyCodes FromBuildConfig();
};

enum class HeartbeatVerdict {
    Carry,     // any other reply, an empty one included: nothing changes
    OverLimit, // more computers online than the account allows
    Expired,
    UsedUp,
};

// The whole body compared with each code in that order, exactly.
HeartbeatVerdict ClassifyHeartbeatReply(const QString& body, const HeartbeatReplyCodes& codes);

// What a report's `then` gets: the reply when the request completed, std::nullopt when it
// failed.
using ReportReply = std::function<void(std::optional<QString>)>;

// One heartbeat post to ServiceHost (its read time-out, no fallback host). It does not
// wait: `then` runs on `context`'s thread when the request ended, unless `context` went
// first.
void SendHeartbeat(const ServiceClient& client, const ConnectionReport& report, QObject* context,
                   ReportReply then);
// One stop report post, made the same way. The reply decides nothing; it is passed on only
// so that the connection log can tell whether the report arrived.
void SendStopReport(const ServiceClient& client, const ConnectionReport& report, QObject* context,
                    ReportReply then);

} // namespace lumvex
