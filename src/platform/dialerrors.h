#pragma once

#include <QString>

namespace lumvex::platform {

// Error numbers of the dialer, in the classic remote-access numbering the connection code
// understands (602..1000 ends a dial; the texts below are what lastErrorText gives).
//
// From pppd's exit status and log (see pppdstatus.h for the full mapping):
inline constexpr int kDialErrorPortDisconnected = 619;   // link lost (peer dead, no GRE)
inline constexpr int kDialErrorUserDisconnected = 631;   // hung up before it connected
inline constexpr int kDialErrorPortNotAvailable = 633;   // pppd could not set the link up
inline constexpr int kDialErrorAuthentication = 691;     // user name or password refused
inline constexpr int kDialErrorNoProtocols = 720;        // no network protocol came up
inline constexpr int kDialErrorNoPppResponse = 721;      // L2TP: the peer's PPP never answered
inline constexpr int kDialErrorNcpTerminated = 736;      // IPCP failed after authentication
inline constexpr int kDialErrorLoopback = 737;           // the link loops back to us
inline constexpr int kDialErrorNoRemoteEncryption = 742; // the server refused encryption
inline constexpr int kDialErrorVpnFailed = 800;          // server unreachable / no ip-up in time
inline constexpr int kDialErrorAuthServerTimeout = 930;  // the server never answered auth
// Raised by the dialer itself, before or around pppd:
inline constexpr int kDialErrorInvalidHandle = 6;       // query for an unknown handle
inline constexpr int kDialErrorNotConnected = 606;      // tunnel query before it is up
inline constexpr int kDialErrorDeviceMissing = 608;     // pppd is not installed
inline constexpr int kDialErrorDeviceTypeMissing = 609; // pptp or xl2tpd is not installed
inline constexpr int kDialErrorEntryNotFound = 623;     // startDial: no such entry
inline constexpr int kDialErrorCannotWriteEntry = 624;  // writeEntry: unusable entry
inline constexpr int kDialErrorNoPrivilege = 711;       // the dialer does not run as root
inline constexpr int kDialErrorAlreadyDialling = 756;   // a dial runs (or its pppd does)
inline constexpr int kDialErrorBadAddress = 769;        // the server is no IPv4 address
// Raised by the window's line to the network service, which dials for it:
inline constexpr int kDialErrorNotAllowed = 649;         // the service refuses this user
inline constexpr int kDialErrorServiceUnavailable = 900; // no service answers (not installed)

// The text of an error number; a generic text for numbers without one of their own.
QString DialErrorText(int error);

// Whether a dial state value is a dial error (602..1000).
bool IsDialError(int state);

} // namespace lumvex::platform
