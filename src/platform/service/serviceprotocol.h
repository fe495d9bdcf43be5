#pragma once

#include "platform/routetable.h"

#include <QString>
#include <optional>

// The D-Bus interface of the network service `lumvexd`, shared by the service and the
// window's proxies. Its methods and signals are described once, in net.lumvex.Network1.xml
// beside this file: the service's adaptor and the window's proxy are generated from it.
//
// Interface net.lumvex.Network1 at /net/lumvex/Network1 on the system bus, owned by the
// name net.lumvex.Network1. The route, DNS and journal methods need the caller to be
// allowed the action net.lumvex.network.configure, the dial methods the action
// net.lumvex.network.dial (polkit; without a polkit authority only root is).
//
// Routes and DNS: IPv4 addresses are dotted decimal, IPv6 addresses in their text form;
// the route fields are those of platform::RouteRow with the mask given as a prefix length.
// A status is one of the RouteStatus names below; StaticDnsServers gives the servers
// separated by ",", LearnedDnsServers by " " (nextHop "" when an IPv6 route has none).
// PlayBack puts back every change the service has recorded and not undone, unless another
// client that made them is still connected. A call that is refused changes nothing and
// fails with one of the errors below.
//
// Dialling: Dial(name, serverAddress, device, userName, password as UTF-8, security)
// writes the entry and starts its dial in one call and answers (outcome, error, errorText,
// handle): outcome "started" with the dial's handle, "entry-refused" when the dialer would
// not take the entry, "not-started" when the dial could not start; error is then the dial
// error number (dialerrors.h) and errorText the dialer's words on it. The server address
// is dialled as given: the window resolved it once, before it routed to it; the service
// looks no name up. Device and security are the values of platform::DeviceKind and
// SecurityPreset. HangUp(handle, waitMs) ends the dial (waiting at most waitMs for its
// programs) and forgets its entry; an unknown handle gives 0. ReadCounters(handle) gives
// (error, sent, received) as they are now, for the one report a disconnect sends (the
// pushed ones may be up to kCountersIntervalMs old); an unknown handle gives the error
// kDialErrorInvalidHandle.
//
// A dial's news are pushed to the client that started it, and to nobody else (targeted
// signals, never broadcast): DialStateChanged(handle, outcome, state, text, client,
// server, interface) whenever its state or text changes, with the tunnel's addresses once
// connected and the error number as the state when it failed (outcome "dialling",
// "connected", "failed" or "ended"); DialLogLines(handle, lines) with the lines its
// programs printed since the last; and while connected DialCounters(handle, sent,
// received) every kCountersIntervalMs (the tunnel's bytes since it connected, cut to 32
// bits). Entries and dials belong to the client that made them: another client's handle
// is unknown to it. When that client goes from the bus its dial is hung up and its entry
// goes. The password travels only in Dial; the service forgets the entry once the dial
// connected or ended. A flag is one of the L2tpFlag names below.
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
inline const QString kDial = QStringLiteral("Dial");
inline const QString kHangUp = QStringLiteral("HangUp");
inline const QString kReadCounters = QStringLiteral("ReadCounters");
inline const QString kPrepareL2tp = QStringLiteral("PrepareL2tp");
inline const QString kL2tpIpsecFlag = QStringLiteral("L2tpIpsecFlag");
inline const QString kSetL2tpIpsecFlag = QStringLiteral("SetL2tpIpsecFlag");

// Signal names.
inline const QString kDialStateChanged = QStringLiteral("DialStateChanged");
inline const QString kDialLogLines = QStringLiteral("DialLogLines");
inline const QString kDialCounters = QStringLiteral("DialCounters");

// The longest wait a HangUp may ask for.
inline constexpr int kMaxHangUpWaitMs = 30000;

// How often a connected dial's counters are pushed: the window's traffic display interval.
inline constexpr int kCountersIntervalMs = 4000;

// What a Dial call did.
enum class DialOutcome {
    Started,
    EntryRefused, // the dialer did not take the entry
    NotStarted,   // the entry was taken, the dial did not start
};

// "started", "entry-refused", "not-started".
QString DialOutcomeName(DialOutcome outcome);
std::optional<DialOutcome> DialOutcomeFromName(const QString& name);

// Where a dial is, as DialStateChanged tells it.
enum class DialPhase {
    Dialling,
    Connected,
    Failed, // the state is the error number
    Ended,  // a connected link went away or was hung up
};

// "dialling", "connected", "failed", "ended".
QString DialPhaseName(DialPhase phase);
std::optional<DialPhase> DialPhaseFromName(const QString& name);
// The phase a dialer's state stands for.
DialPhase DialPhaseOfState(int state);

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
