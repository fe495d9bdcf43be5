#pragma once

#include "platform/routetable.h"

#include <QString>
#include <optional>

// The D-Bus interface of the network service `lumvexd`, shared by the service and the
// window's proxies.
//
// Interface net.lumvex.Network1 at /net/lumvex/Network1 on the system bus, owned by the
// name net.lumvex.Network1. The route, DNS and journal methods need the caller to be
// allowed the action net.lumvex.network.configure, the dial methods the action
// net.lumvex.network.dial (polkit; without a polkit authority only root is).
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
// The dial methods follow platform::Dialer (see dialer.h for what each does):
//
// | method                 | in                                     | out                  |
// |------------------------|----------------------------------------|----------------------|
// | WriteDialEntry         | s name, s serverAddress, u device,     | i error              |
// |                        |   s userName, ay password (UTF-8),     |                      |
// |                        |   u security                           |                      |
// | DialEntryExists        | s name                                 | b exists             |
// | DialEntryServerAddress | s name                                 | s serverAddress      |
// | DeleteDialEntry        | s name                                 | i error              |
// | StartDial              | s name                                 | i error, u handle    |
// | DialStatus             | u handle                               | i error, i state,    |
// |                        |                                        |   s text             |
// | LastDialError          | -                                      | s text               |
// | DialTunnel             | u handle                               | i error, s client,   |
// |                        |                                        |   s server, s ifname |
// | DialLog                | u handle, i from                       | i error, as lines    |
// | DialCounters           | u handle                               | i error, u sent,     |
// |                        |                                        |   u received         |
// | ResetDialCounters      | u handle                               | -                    |
// | HangUp                 | u handle, i waitMs                     | i error              |
// | ActiveDial             | -                                      | s name, u handle     |
// | PrepareL2tp            | -                                      | i error              |
// | L2tpIpsecFlag          | -                                      | s flag               |
// | SetL2tpIpsecFlag       | -                                      | b stored             |
//
// Device and security are the values of platform::DeviceKind and SecurityPreset. Errors
// are the dial error numbers of dialerrors.h. Entries and dials belong to the client that
// made them: another client's entry reads as missing and its handle as unknown. When that
// client goes from the bus its dial is hung up and its entries go. The password travels
// only in WriteDialEntry; the service keeps it until the dial started from the entry has
// ended. A flag is one of the L2tpFlag names below.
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
// polkit did not answer (gone, stopped or too slow): the call is neither allowed nor
// refused, and nothing was done. What the owner of changes in place does to undo them
// needs no answer.
inline const QString kErrorAuthorityUnavailable =
    QStringLiteral("net.lumvex.Network1.Error.AuthorityDidNotAnswer");
// The caller has too many calls waiting for their check; this one was not done.
inline const QString kErrorTooManyCalls = QStringLiteral("net.lumvex.Network1.Error.TooManyCalls");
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
inline const QString kWriteDialEntry = QStringLiteral("WriteDialEntry");
inline const QString kDialEntryExists = QStringLiteral("DialEntryExists");
inline const QString kDialEntryServerAddress = QStringLiteral("DialEntryServerAddress");
inline const QString kDeleteDialEntry = QStringLiteral("DeleteDialEntry");
inline const QString kStartDial = QStringLiteral("StartDial");
inline const QString kDialStatus = QStringLiteral("DialStatus");
inline const QString kLastDialError = QStringLiteral("LastDialError");
inline const QString kDialTunnel = QStringLiteral("DialTunnel");
inline const QString kDialLog = QStringLiteral("DialLog");
inline const QString kDialCounters = QStringLiteral("DialCounters");
inline const QString kResetDialCounters = QStringLiteral("ResetDialCounters");
inline const QString kHangUp = QStringLiteral("HangUp");
inline const QString kActiveDial = QStringLiteral("ActiveDial");
inline const QString kPrepareL2tp = QStringLiteral("PrepareL2tp");
inline const QString kL2tpIpsecFlag = QStringLiteral("L2tpIpsecFlag");
inline const QString kSetL2tpIpsecFlag = QStringLiteral("SetL2tpIpsecFlag");

// The longest wait a HangUp may ask for.
inline constexpr int kMaxHangUpWaitMs = 30000;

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

// The first-use flag of L2TP dials (ProhibitIpSec) as L2tpIpsecFlag reports it.
enum class L2tpFlag {
    Set,
    NotSet,
    Unavailable, // the machine cannot dial L2TP (xl2tpd is not installed)
};

// "set", "not-set", "unavailable".
QString L2tpFlagName(L2tpFlag flag);
std::optional<L2tpFlag> L2tpFlagFromName(const QString& name);

} // namespace lumvex::netservice
