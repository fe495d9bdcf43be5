#pragma once

#include <QString>
#include <span>

namespace lumvex {

// Every back-end endpoint the client calls. Paths are "/sysadmin/useradmin/" + stem +
// "lumvex81" + language suffix (where the endpoint has language variants) + ".php".
enum class Endpoint {
    NetCheck,       // server discovery
    UserCheck,      // account check at login
    VpnList,        // first line list
    FlushVpnList,   // line list refresh
    IpCheck,        // dial authorisation
    StatusCheck,    // heartbeat
    StopCheck,      // stop report
    Register,       // account registration
    PasswordChange, // password change
};

enum class RequestStyle { PageFetch, FormPost };

// Which host an endpoint is asked on.
enum class HostKind {
    CheckHosts,  // PrimaryCheckHost, then FallbackCheckHost
    ServiceHost, // the discovered back-end host
    AccountUrl,  // the account URL built at login, or AccountHost before a login
};

struct EndpointInfo
{
    Endpoint endpoint;
    const char* stem; // file name before "lumvex81"
    RequestStyle style;
    HostKind host;
    bool languageVariants; // "_en" / "_tw" files exist
    int readTimeoutMs;
    bool failover; // a failed post is repeated once on FallbackServiceHost
};

inline constexpr const char* kEndpointFolder = "/sysadmin/useradmin/";
inline constexpr const char* kEndpointVersionWord = "lumvex81";

// The endpoint index, one row per Endpoint in declaration order.
std::span<const EndpointInfo> EndpointTable();
const EndpointInfo& InfoOf(Endpoint endpoint);

// "_en" for English (2), "_tw" for Traditional Chinese (3), "" otherwise.
QString LanguageSuffix(int languageCode);

// "usercheck" + "lumvex81" + suffix + ".php"; the suffix only where the endpoint has
// language variants.
QString EndpointFile(Endpoint endpoint, int languageCode);
// "/sysadmin/useradmin/" + EndpointFile.
QString EndpointPath(Endpoint endpoint, int languageCode);
// "http://" + host + EndpointPath; `host` is "name[:port]" as it stands.
QString EndpointUrl(const QString& host, Endpoint endpoint, int languageCode);

// Line list (VpnList or FlushVpnList) URL: EndpointUrl + "?viewstr=" + viewToken +
// "&&viewuser=" + user name, the two ampersands literal. The user name is percent-encoded
// (RFC 3986 unreserved characters stay), which leaves names of letters and digits as they
// are and keeps any other name from changing the query.
QString LineListUrl(const QString& host, Endpoint list, int languageCode, const QString& viewToken,
                    const QString& userName);

// Pages shown in the web panes.
enum class Page {
    MainTop,     // main window top pane, on ServiceHost
    News,        // main window news pane, on ServiceHost
    LoginBanner, // login window banner, on BannerHost
    NoticeBoard, // notice board, on NoticeHost
};
// "/lumvexclient/maintop.htm" and so on.
QString PagePath(Page page);
QString PageUrl(const QString& host, Page page);

} // namespace lumvex
