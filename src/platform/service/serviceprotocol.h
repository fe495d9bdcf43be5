#pragma once

#include "platform/routetable.h"

#include <QString>
#include <optional>

// The D-Bus interface of the network service `lumvexd`, shared by the service and the
// window's proxies.
//
// Interface net.lumvex.Network1 at /net/lumvex/Network1 on the system bus, owned by the
// name net.lumvex.Network1. Every method needs the caller to be allowed the action
// net.lumvex.network.configure (polkit; without a polkit authority only root is).
//
// | method                  | in                                     | out                 |
// |-------------------------|----------------------------------------|---------------------|
// | CreateRoute             | s destination, u prefixLength,         | s status            |
// | DeleteRoute             |   s nextHop, u ifIndex, u policy,      |                     |
// | RestoreRoute            |   u type, u protocol, u metric         |                     |
// | DeleteIpv6DefaultRoute  | s nextHop, u ifIndex, u metric         | s status            |
// | RestoreIpv6DefaultRoute |   (nextHop "" when the route has none) |                     |
// | StaticDnsServers        | s adapter                              | s servers (",")     |
// | LearnedDnsServers       | s adapter                              | s servers (" ")     |
// | WriteDnsServers         | s adapter, as servers                  | b written           |
// | ClearDnsServers         | s adapter                              | b cleared           |
// | PlayBack                | -                                      | s status, as        |
// |                         |                                        | failures, s copy    |
//
// IPv4 addresses are dotted decimal, IPv6 addresses in their text form; the route fields
// are those of platform::RouteRow with the mask given as a prefix length. A status is one
// of the RouteStatus names below. PlayBack puts back every change the service has
// recorded and not undone, unless another client that made them is still connected.
// A call that is refused changes nothing and fails with one of the errors below.
//
// Reserved for the dialler: Dial, HangUp, DialState, Counters (action
// net.lumvex.network.dial).
namespace lumvex::netservice {

inline const QString kBusName = QStringLiteral("net.lumvex.Network1");
inline const QString kObjectPath = QStringLiteral("/net/lumvex/Network1");
inline const QString kInterface = QStringLiteral("net.lumvex.Network1");

// polkit actions (packaging/net.lumvex.network.policy).
inline const QString kConfigureAction = QStringLiteral("net.lumvex.network.configure");
inline const QString kDialAction = QStringLiteral("net.lumvex.network.dial");

// Errors.
inline const QString kErrorInvalidArgument =
    QStringLiteral("net.lumvex.Network1.Error.InvalidArgument");
inline const QString kErrorNoSuchInterface =
    QStringLiteral("net.lumvex.Network1.Error.NoSuchInterface");
inline const QString kErrorNotAuthorized =
    QStringLiteral("net.lumvex.Network1.Error.NotAuthorized");
// Another client's changes are applied; they are its until it undoes them or goes.
inline const QString kErrorBusy = QStringLiteral("net.lumvex.Network1.Error.Busy");
// The service cannot keep its journal, so it makes no change it could not undo.
inline const QString kErrorJournalUnavailable =
    QStringLiteral("net.lumvex.Network1.Error.JournalUnavailable");
// A read of the configuration failed.
inline const QString kErrorUnreadable = QStringLiteral("net.lumvex.Network1.Error.Unreadable");

// Method names.
inline const QString kCreateRoute = QStringLiteral("CreateRoute");
inline const QString kDeleteRoute = QStringLiteral("DeleteRoute");
inline const QString kRestoreRoute = QStringLiteral("RestoreRoute");
inline const QString kDeleteIpv6DefaultRoute = QStringLiteral("DeleteIpv6DefaultRoute");
inline const QString kRestoreIpv6DefaultRoute = QStringLiteral("RestoreIpv6DefaultRoute");
inline const QString kStaticDnsServers = QStringLiteral("StaticDnsServers");
inline const QString kLearnedDnsServers = QStringLiteral("LearnedDnsServers");
inline const QString kWriteDnsServers = QStringLiteral("WriteDnsServers");
inline const QString kClearDnsServers = QStringLiteral("ClearDnsServers");
inline const QString kPlayBack = QStringLiteral("PlayBack");

// "ok", "exists", "not-found", "denied", "no-interface", "invalid", "failed".
QString RouteStatusName(platform::RouteStatus status);
std::optional<platform::RouteStatus> RouteStatusFromName(const QString& name);

// What a playback did, as PlayBack reports it.
enum class PlaybackStatus {
    Nothing,     // nothing was recorded
    Restored,    // every recorded change was put back
    Incomplete,  // some could not be put back (failures)
    Damaged,     // the journal was unreadable and was set aside (copy); nothing touched
    Busy,        // the changes belong to another client that is still connected
    Unavailable, // the service cannot open its journal
};

// "nothing", "restored", "incomplete", "damaged", "busy", "unavailable".
QString PlaybackStatusName(PlaybackStatus status);
std::optional<PlaybackStatus> PlaybackStatusFromName(const QString& name);

} // namespace lumvex::netservice
