#include "tunnel/reportvalues.h"

namespace lumvex {

ConnectionReport ReportOfConnection(platform::Dialer& dialer, AppState& state, qint64 nowMs,
                                    ReportKind kind)
{
    ConnectionState& c = state.connection;
    const auto handle = static_cast<quint32>(c.ConnHandle);
    const platform::TrafficCounters counters =
        kind == ReportKind::Stop ? dialer.countersNow(handle) : dialer.counters(handle);
    ConnectionReport report;
    if (kind == ReportKind::Heartbeat) {
        const platform::TunnelInfo tunnel = dialer.tunnel(handle);
        if (tunnel.error == 0)
            report.tunnelAddress = tunnel.clientAddress;
    }
    // The address dialled is the one the connect command resolved and wrote itself.
    report.serverAddress = c.ServerAddress;
    report.localAddress = state.login.LocalAddress;
    report.connectionId = c.ConnectionId;
    report.userName = state.login.UserName;
    if (counters.error == 0) {
        report.sentBytes = counters.sentBytes;
        report.receivedBytes = counters.receivedBytes;
    }
    report.onlineMs = nowMs - c.ConnectStartTime;
    return report;
}

} // namespace lumvex
