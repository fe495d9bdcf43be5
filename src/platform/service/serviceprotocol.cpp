/*
 * Translates the protocol's enums to the words sent over D-Bus and back. Each enum has one table
 * that serves both directions, so a value and its word cannot drift apart between writing and
 * reading. The public functions only choose the table; nameOf and valueOf do the search.
 * DialPhaseOfState stands apart and sorts a dialer's numeric state into a phase.
 */
#include "platform/service/serviceprotocol.h"

#include "platform/dialer.h"
#include "platform/dialerrors.h"

#include <array>
#include <utility>

namespace lumvex::netservice {

namespace {

using platform::RouteStatus;

// The words are part of the interface, so changing one breaks a peer that still uses the old word.
// The array size must match the rows: too large a size would leave a row with a null name.
const std::array<std::pair<RouteStatus, const char*>, 7> kRouteStatusNames{{
    {RouteStatus::Ok, "ok"},
    {RouteStatus::Exists, "exists"},
    {RouteStatus::NotFound, "not-found"},
    {RouteStatus::Denied, "denied"},
    {RouteStatus::NoInterface, "no-interface"},
    {RouteStatus::Invalid, "invalid"},
    {RouteStatus::Failed, "failed"},
}};

const std::array<std::pair<PlaybackStatus, const char*>, 6> kPlaybackStatusNames{{
    {PlaybackStatus::Nothing, "nothing"},
    {PlaybackStatus::Restored, "restored"},
    {PlaybackStatus::Incomplete, "incomplete"},
    {PlaybackStatus::Damaged, "damaged"},
    {PlaybackStatus::Busy, "busy"},
    {PlaybackStatus::Unavailable, "unavailable"},
}};

const std::array<std::pair<L2tpFlag, const char*>, 3> kL2tpFlagNames{{
    {L2tpFlag::Set, "set"},
    {L2tpFlag::NotSet, "not-set"},
    {L2tpFlag::Unavailable, "unavailable"},
}};

const std::array<std::pair<DialOutcome, const char*>, 3> kDialOutcomeNames{{
    {DialOutcome::Started, "started"},
    {DialOutcome::EntryRefused, "entry-refused"},
    {DialOutcome::NotStarted, "not-started"},
}};

const std::array<std::pair<DialPhase, const char*>, 4> kDialPhaseNames{{
    {DialPhase::Dialling, "dialling"},
    {DialPhase::Connected, "connected"},
    {DialPhase::Failed, "failed"},
    {DialPhase::Ended, "ended"},
}};

// A value missing from its table gives a null string, so a new enumerator needs a row here before
// it can be sent.
template <typename Table, typename Value> QString nameOf(const Table& table, Value value)
{
    for (const auto& [v, name] : table)
        if (v == value)
            return QString::fromLatin1(name);
    return {};
}

// The match is exact and case-sensitive: "busy" gives PlaybackStatus::Busy, "Busy" gives nullopt.
// Value comes first in the template so that callers can name it while the table's type is deduced.
template <typename Value, typename Table>
std::optional<Value> valueOf(const Table& table, const QString& name)
{
    for (const auto& [v, n] : table)
        if (name == QLatin1String(n))
            return v;
    return std::nullopt;
}

} // namespace

QString RouteStatusName(RouteStatus status)
{
    return nameOf(kRouteStatusNames, status);
}

std::optional<RouteStatus> RouteStatusFromName(const QString& name)
{
    return valueOf<RouteStatus>(kRouteStatusNames, name);
}

QString PlaybackStatusName(PlaybackStatus status)
{
    return nameOf(kPlaybackStatusNames, status);
}

std::optional<PlaybackStatus> PlaybackStatusFromName(const QString& name)
{
    return valueOf<PlaybackStatus>(kPlaybackStatusNames, name);
}

QString L2tpFlagName(L2tpFlag flag)
{
    return nameOf(kL2tpFlagNames, flag);
}

std::optional<L2tpFlag> L2tpFlagFromName(const QString& name)
{
    return valueOf<L2tpFlag>(kL2tpFlagNames, name);
}

QString DialOutcomeName(DialOutcome outcome)
{
    return nameOf(kDialOutcomeNames, outcome);
}

std::optional<DialOutcome> DialOutcomeFromName(const QString& name)
{
    return valueOf<DialOutcome>(kDialOutcomeNames, name);
}

QString DialPhaseName(DialPhase phase)
{
    return nameOf(kDialPhaseNames, phase);
}

std::optional<DialPhase> DialPhaseFromName(const QString& name)
{
    return valueOf<DialPhase>(kDialPhaseNames, name);
}

// Whatever is neither connected, disconnected nor an error number counts as still dialling, for
// example kDialStateOpenPort.
DialPhase DialPhaseOfState(int state)
{
    if (state == platform::kDialStateConnected)
        return DialPhase::Connected;
    if (state == platform::kDialStateDisconnected)
        return DialPhase::Ended;
    if (platform::IsDialError(state))
        return DialPhase::Failed;
    return DialPhase::Dialling;
}

} // namespace lumvex::netservice
