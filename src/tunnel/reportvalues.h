#pragma once

#include "backend/connectionreports.h"
#include "common/appstate.h"
#include "platform/dialer.h"

namespace lumvex {

// The values of a report on the live connection, read now: the counters, the online time
// since the dial started, the tunnel's client address when asked for (empty when the
// tunnel gives none).
ConnectionReport ReportOfConnection(platform::Dialer& dialer, AppState& state, qint64 nowMs,
                                    bool withTunnelAddress);

} // namespace lumvex
