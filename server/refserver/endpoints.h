#pragma once

#include "refserver/fixture.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace lumvex::refserver {

enum class Endpoint {
    Discovery,      // GET  /sysadmin/useradmin/netchecklumvex81.php
    Login,          // POST /sysadmin/useradmin/usercheck...        (language variants)
    LineList,       // GET  /sysadmin/useradmin/vpnlist...          (language variants)
    LineRefresh,    // GET  /sysadmin/useradmin/flushvpnlist...     (language variants)
    Ipcheck,        // POST /sysadmin/useradmin/ipchecklumvex81.php
    Heartbeat,      // POST /sysadmin/useradmin/statuschecklumvex81.php
    StopReport,     // POST /sysadmin/useradmin/stopchecklumvex81.php
    Register,       // POST /sysadmin/useradmin/user_self_new_savelumvex81.php
    PasswordChange, // POST /sysadmin/useradmin/mypass_savelumvex81.php
    Page,           // GET  /lumvexclient/{top,maintop,news,right,usercentre}.htm
};

struct Route
{
    Endpoint endpoint;
    Language language = Language::Simplified;
    // The endpoint's name as faults and records use it: the file name without the version
    // word, suffix and extension ("usercheck", "vpnlist", "mypass_save", ...), or the page's
    // name ("top", "maintop", "news", "right", "usercentre").
    QString name;
};

// The version word in every endpoint file name.
inline constexpr const char* kEndpointWord = "lumvex81";

// The route for a decoded request path, or nothing for an unknown path.
std::optional<Route> RouteForPath(const QString& path);

// Whether the endpoint is fetched with GET (the others are form posts).
bool IsGetEndpoint(Endpoint endpoint);

// Every name RouteForPath can produce.
QStringList EndpointNames();

// The hosts a client is configured with; each gets its own loopback listener. Every
// listener serves every endpoint (the fallback check host is also a service host); the
// request log tells which one a request reached.
enum class ListenerRole { Primary, Fallback, Service, Account, Web };

inline constexpr std::array<ListenerRole, 5> kAllListeners = {
    ListenerRole::Primary, ListenerRole::Fallback, ListenerRole::Service, ListenerRole::Account,
    ListenerRole::Web};

// "primary", "fallback", "service", "account", "web" (the banner and notice host).
QString ListenerName(ListenerRole role);
std::optional<ListenerRole> ListenerFromName(const QString& name);

// The path of an endpoint file: "/sysadmin/useradmin/" + name + "lumvex81" + suffix + ".php".
QString EndpointPath(const QString& name, Language language = Language::Simplified);

} // namespace lumvex::refserver
