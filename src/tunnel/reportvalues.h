#pragma once

#include "backend/connectionreports.h"
#include "common/appstate.h"
#include "platform/dialer.h"

namespace lumvex {

// Which report of the live connection: a heartbeat while it stays up, or the stop report
// that ends it.
enum class ReportKind { Heartbeat, Stop };

// The values of a report on the live connection, read now: the counters (a heartbeat's as
// the dialer last heard them, the stop report's as they are this moment), the online time
// since the dial started, and for a heartbeat the tunnel's client address (empty when the
// tunnel gives none).
ConnectionReport ReportOfConnection(platform::Dialer& dialer, AppState& state, qint64 nowMs,
                                    ReportKind kind);

} // namespace lumvex
