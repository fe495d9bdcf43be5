/*
 * Translates the protocol's status and flag enums to the names that travel over D-Bus and back.
 * Each enum has one table used in both directions, so a name and its value cannot drift apart
 * between the two. The public functions only pair a table with nameOf() or valueOf().
 */
#include "platform/service/serviceprotocol.h"

#include <array>
#include <utility>

namespace lumvex::netservice {

namespace {

using platform::RouteStatus;

// A new status needs a row here and a larger array size; without a row its name comes out empty.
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

// Linear search by value; a value without a row gives an empty string, which no table maps back.
template <typename Table, typename Value> QString nameOf(const Table& table, Value value)
{
    for (const auto& [v, name] : table)
        if (v == value)
            return QString::fromLatin1(name);
    return {};
}

// Value comes first so that callers can name it while Table is deduced.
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

} // namespace lumvex::netservice
