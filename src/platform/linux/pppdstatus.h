#pragma once

#include "platform/dialer.h"

#include <QString>

namespace lumvex::platform {

// Reading a dial's progress and outcome from pppd's log lines and exit status (and, for
// L2TP, xl2tpd's lines about its pppd). Pure functions.

enum class PppEvent {
    None,
    Interface,       // "Using interface ppp0" (value: the name)
    DeviceConnected, // "Connect: ppp0 <--> /dev/pts/3" (value: the interface)
    Authenticated,   // "... authentication succeeded"
    AuthFailed,      // "... authentication failed ..."
    AuthTimedOut,    // the server never answered the authentication
    MppeRefused,     // "MPPE required but peer refused" / "MPPE required, but ... not performed"
    LcpTimeout,      // "LCP: timeout sending Config-Requests"
    LocalAddress,    // "local  IP address 10.0.0.2" (value: the address)
    RemoteAddress,   // "remote IP address 10.0.0.1" (value: the address)
    PppdExited,      // xl2tpd: "pppd exited for call N with code X" (exitCode: X)
    CallClosed,      // xl2tpd closed the call (the server hung up) and ends its pppd
};

struct PppLogLine
{
    PppEvent event = PppEvent::None;
    QString value;
    int exitCode = -1;
};

PppLogLine ParsePppLogLine(const QString& line);

// What the log told so far about one pppd run.
struct PppFacts
{
    bool deviceConnected = false;
    bool authenticated = false;
    bool authFailed = false;
    bool authTimedOut = false;
    bool mppeRefused = false;
    bool lcpTimeout = false;
    bool ipUp = false; // both tunnel addresses seen
    QString interfaceName;
    QString localAddress;
    QString remoteAddress;
};

void ApplyLogLine(PppFacts& facts, const PppLogLine& line);

// The dial state value while pppd runs: connect device, device connected, authenticated.
int ProgressState(const PppFacts& facts);

// The dial state once pppd has ended with `exitCode` (pppd's EXIT_* status):
// kDialStateDisconnected when the link had been up, otherwise the error number:
//   0 619 | 1 2 3 4 6 7 9 18 633 | 5 631 | 8 800 | 10 742 (encryption refused),
//   619 (PPTP) / 721 (L2TP) when LCP never answered, 736 after authentication, else 720 |
//   11 21 691 | 12 13 20 619 | 15 619 | 16 800 (691 / 930 when the log told a refused or
//   timed-out login first) | 17 737 |
//   19 691, or 930 when the authentication timed out | anything else 633.
int StateAfterExit(int exitCode, const PppFacts& facts, DeviceKind device);

// The dial state once xl2tpd closed the call before its pppd's exit could be known (the
// server hung up; xl2tpd then ends pppd and reports no status): kDialStateDisconnected
// when the link had been up, otherwise 691 / 930 / 742 when the log told why, else 800.
int StateAfterCallClosed(const PppFacts& facts);

// Whether a compatible PPTP dial should try again without encryption: pppd ended with
// "negotiation failed" because the server refused MPPE.
bool ShouldRetryWithoutEncryption(int exitCode, const PppFacts& facts);

// Whether a PPTP dial goes on with L2TP to the same server once its pppd ended with
// `exitCode` and the dial state `state` (StateAfterExit): only when the link never came up
// and the reason was neither the authentication (exit 11, 19, 21, or 691) nor a hang-up
// (exit 5).
bool ShouldDialL2tpAfterPptp(int exitCode, int state, const PppFacts& facts);

} // namespace lumvex::platform
