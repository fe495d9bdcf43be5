#pragma once

#include "common/appstate.h"

#include <QString>
#include <optional>

namespace lumvex {

// The connection monitor's decisions, apart from the timers that act on them.

// The heartbeat period the window is designed with, used when the back end gives none.
inline constexpr int kDesignHeartbeatIntervalMs = 218000;
// Automatic IP change: what is added to its interval (the shortest that starts it is
// kMinimumAutoChangeSeconds of common/appstate.h).
inline constexpr int kAutoChangeExtraSeconds = 10;

enum class DialProgress { Connected, Failed, InProgress };

// What a poll of the dial state means: connected by its text or its value, failed for a
// dial error number (602..1000), in progress for anything else.
DialProgress ReadDialProgress(int state, const QString& text);

// The regular heartbeat period: HeartbeatIntervalMs when it is a positive whole number of
// milliseconds, else the design value.
int HeartbeatPeriodMs(const QString& heartbeatIntervalMs);

// The automatic IP change period for the options ((AutoChangeSeconds + 10) s), when
// automatic change is on with an interval of at least 30 s; nothing otherwise.
std::optional<int> AutoChangePeriodMs(const OptionGlobals& options);

} // namespace lumvex
