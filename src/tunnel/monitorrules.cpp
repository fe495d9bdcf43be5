#include "tunnel/monitorrules.h"

#include "common/textflag.h"
#include "platform/dialer.h"
#include "platform/dialerrors.h"

#include <algorithm>
#include <limits>

namespace lumvex {

namespace {

constexpr int kMsPerSecond = 1000;

} // namespace

DialProgress ReadDialProgress(int state, const QString& text)
{
    // Tested before the error range, so the connected text wins even over an error number.
    if (text == platform::kConnectedText || state == platform::kDialStateConnected)
        return DialProgress::Connected;
    if (platform::IsDialError(state))
        return DialProgress::Failed;
    return DialProgress::InProgress;
}

int HeartbeatPeriodMs(const QString& heartbeatIntervalMs)
{
    bool ok = false;
    const int value = heartbeatIntervalMs.toInt(&ok);
    // "300000" is taken as it is; "", "0" and "-5" give 218000.
    return ok && value > 0 ? value : kDesignHeartbeatIntervalMs;
}

std::optional<int> AutoChangePeriodMs(const OptionGlobals& options)
{
    if (!IsFlagOn(options.AutoChangeMode) || options.AutoChangeSeconds.isEmpty())
        return std::nullopt;
    bool ok = false;
    const int seconds = options.AutoChangeSeconds.toInt(&ok);
    if (!ok || seconds < kMinimumAutoChangeSeconds)
        return std::nullopt;
    // A timer takes no longer interval than the largest int.
    const qint64 ms = (qint64(seconds) + kAutoChangeExtraSeconds) * kMsPerSecond;
    return static_cast<int>(std::min<qint64>(ms, std::numeric_limits<int>::max()));
}

} // namespace lumvex
