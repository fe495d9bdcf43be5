#pragma once

#include "platform/dialer.h"

#include <QString>
#include <QStringList>

namespace lumvex::platform {

// What one pppd run is told: pure text building, no system calls.

inline constexpr int kLcpEchoIntervalSeconds = 30;
inline constexpr int kLcpEchoFailures = 5;
// The descriptor on which pppd's passwordfd plugin reads the password (a pipe).
inline constexpr int kPasswordFd = 3;
inline constexpr int kL2tpDefaultPort = 1701;
inline const QString kL2tpLacName = QStringLiteral("lumvex");

struct PppRun
{
    DeviceKind device = DeviceKind::Pptp;
    SecurityPreset security = SecurityPreset::Enhanced;
    // Compatible preset only: the second attempt after the server refused encryption.
    bool withoutEncryption = false;
    QString serverIPv4; // already checked: a dotted IPv4 address
    QString userName;
    QString linkName; // see LinkNameFor
    QString pptpPath; // PPTP only
};

// The authentication and compression options of a preset:
//   enhanced:                refuse-eap refuse-pap refuse-chap refuse-mschap require-mppe-128
//   compatible, PPTP:        refuse-eap refuse-pap refuse-chap require-mppe (MPPE needs MS-CHAP)
//   compatible, 2nd attempt: refuse-eap
//   compatible, L2TP:        refuse-eap noccp
// followed by nobsdcomp nodeflate. No require-pap and the like: those make the server
// authenticate to us.
QStringList SecurityOptions(SecurityPreset security, DeviceKind device, bool withoutEncryption);

// The options every run shares, in order: noauth noipdefault nodefaultroute, the
// passwordfd plugin, the security options, LCP echo, ipparam and linkname. Words as
// pppd's argument list takes them (nothing quoted).
QStringList CommonPppOptions(const PppRun& run);

// The user name never goes on a command line, where every local user sees it (ps): it is
// in an options file only root can read, as "user <quoted name>".
QString PppUserOptionsFile(const PppRun& run);

// pppd's whole argument list for a PPTP run (without the program):
//   pty "<pptp> <IPv4> --nolaunchpppd --nohostroute" nodetach file <user options file>
//   <common options>
// pppd hands the pty command to /bin/sh, so only the checked address and the program path
// (IsSafeProgramPath) go into it.
QStringList PptpPppdArguments(const PppRun& run, const QString& userOptionsFile);

// The pppd options file of an L2TP run (xl2tpd adds the pty and "passive nodetach"): the
// user line, "logfd 2" (its standard output is the tunnel) and the common options, one per
// line, each word quoted by QuotePppWord.
QString L2tpPppOptionsFile(const PppRun& run);

// xl2tpd's configuration for one client dial: a private port (0 = any free one), access
// control on, one LAC that dials at once and never redials.
QString Xl2tpdConfig(const QString& serverIPv4, int port, const QString& pppOptionsPath);

// A word for a pppd options file: in double quotes, with backslash and double quote
// escaped, so blanks, "#", quotes and backslashes come through as they are.
QString QuotePppWord(const QString& word);

// pppd's link name for an entry: "lumvex-" + the name with every character outside
// [A-Za-z0-9._-] made "_". pppd puts it into /run/ppp-<link name>.pid.
QString LinkNameFor(const QString& entryName);

// Whether a path can go into a command line that a shell reads: absolute, made of
// [A-Za-z0-9/._+-] only.
bool IsSafeProgramPath(const QString& path);

} // namespace lumvex::platform
