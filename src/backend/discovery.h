#pragma once

#include <QString>

namespace lumvex {

struct LoginState;

// What the discovery service answers: "address-address|version-level-x-milliseconds|
// host:port|(URL)|x". The body is split by "|" and some fields again by "-", "(" and ")"
// with the splitting rule of app/textsplit.h, which drops empty pieces: an empty field
// moves every later one a place to the left. Nothing is checked here; the fields are
// taken as the positions give them.
struct DiscoveryReply
{
    QString LocalAddress;        // field 1, piece 1
    QString BypassAddress;       // field 1, piece 2
    QString LatestVersion;       // field 2, piece 1
    QString UpdateLevel;         // field 2, piece 2 ("3": mandatory)
    QString VersionExtra;        // field 2, piece 3 (carried, unused)
    QString HeartbeatIntervalMs; // field 2, piece 4
    QString BackendHost;         // field 3
    QString DownloadUrl;         // field 4 without its parentheses
    QString Extra;               // field 5 (carried, unused)
};

DiscoveryReply ParseDiscoveryReply(const QString& body);

// Four decimal numbers 0..255 joined by dots, without leading zeros.
bool IsDottedIPv4(const QString& text);

// Whether a reply's BackendHost can serve as a host: a host name (letters, digits and
// inner hyphens in dot-separated labels, the last label not all digits) or a dotted IPv4
// address, optionally followed by ":" and a port from 1 to 65535. Anything else (a
// scheme, path, user info, blanks, an empty field) is refused.
bool IsServiceHost(const QString& host);

struct ServiceHosts
{
    QString ServiceHost;
    QString FallbackServiceHost;
};

// When the primary check host answered, the back end named in the reply serves and the
// fallback check host stands by; when only the fallback check host answered, it serves
// and the named back end stands by.
ServiceHosts SelectServiceHosts(bool primaryAnswered, const QString& backendHost,
                                const QString& fallbackCheckHost);

// Writes the reply's values and the chosen hosts into the login state.
void ApplyDiscovery(LoginState& login, const DiscoveryReply& reply, const ServiceHosts& hosts);

} // namespace lumvex
