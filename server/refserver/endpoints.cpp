/*
 * Translates between request paths, endpoint names and listener names by means of fixed tables.
 * RouteForPath strips a known prefix and extension and compares the rest with the tables, while
 * EndpointPath builds a path in the other direction. EndpointNames reads the same tables, and
 * Fixture::validate checks fault names against it, so a new row becomes routable and usable in
 * faults together.
 */
#include "refserver/endpoints.h"

namespace lumvex::refserver {
namespace {

struct Known
{
    const char* name;
    Endpoint endpoint;
    // Whether the "_en" and "_tw" file names are routed besides the plain one.
    bool languages;
};

constexpr Known kPhpEndpoints[] = {
    {"netcheck", Endpoint::Discovery, false},
    {"usercheck", Endpoint::Login, true},
    {"vpnlist", Endpoint::LineList, true},
    {"flushvpnlist", Endpoint::LineRefresh, true},
    {"ipcheck", Endpoint::Ipcheck, false},
    {"statuscheck", Endpoint::Heartbeat, false},
    {"stopcheck", Endpoint::StopReport, false},
    {"user_self_new_save", Endpoint::Register, false},
    {"mypass_save", Endpoint::PasswordChange, false},
};

constexpr const char* kPages[] = {"top", "maintop", "news", "right", "usercentre"};

const QString kPhpPrefix = QStringLiteral("/sysadmin/useradmin/");
const QString kPagePrefix = QStringLiteral("/lumvexclient/");

} // namespace

std::optional<Route> RouteForPath(const QString& path)
{
    if (path.startsWith(kPagePrefix) && path.endsWith(QLatin1String(".htm"))) {
        // "/lumvexclient/top.htm" becomes "top.htm" and then "top"; both extensions handled here
        // are four characters long.
        const QString page = path.mid(kPagePrefix.size()).chopped(4);
        for (const char* p : kPages) {
            if (page == QLatin1String(p))
                return Route{Endpoint::Page, Language::Simplified, page};
        }
        return std::nullopt;
    }
    if (!path.startsWith(kPhpPrefix) || !path.endsWith(QLatin1String(".php")))
        return std::nullopt;
    const QString file = path.mid(kPhpPrefix.size()).chopped(4);
    for (const Known& k : kPhpEndpoints) {
        // Whole names are compared, so "flushvpnlist" cannot match the "vpnlist" row.
        // "userchecklumvex81_en" gives Login in English, but "netchecklumvex81_en" matches nothing
        // because its row has no languages.
        const QString base = QLatin1String(k.name) + QLatin1String(kEndpointWord);
        if (file == base)
            return Route{k.endpoint, Language::Simplified, QLatin1String(k.name)};
        if (!k.languages)
            continue;
        if (file == base + QLatin1String("_en"))
            return Route{k.endpoint, Language::English, QLatin1String(k.name)};
        if (file == base + QLatin1String("_tw"))
            return Route{k.endpoint, Language::Traditional, QLatin1String(k.name)};
    }
    return std::nullopt;
}

bool IsGetEndpoint(Endpoint endpoint)
{
    return endpoint == Endpoint::Discovery || endpoint == Endpoint::LineList ||
           endpoint == Endpoint::LineRefresh || endpoint == Endpoint::Page;
}

QStringList EndpointNames()
{
    QStringList names;
    for (const Known& k : kPhpEndpoints)
        names << QLatin1String(k.name);
    for (const char* p : kPages)
        names << QLatin1String(p);
    return names;
}

QString ListenerName(ListenerRole role)
{
    // Indexed by the enum value, so the order must follow ListenerRole.
    static const char* const kNames[] = {"primary", "fallback", "service", "account", "web"};
    return QLatin1String(kNames[int(role)]);
}

std::optional<ListenerRole> ListenerFromName(const QString& name)
{
    for (ListenerRole role : kAllListeners) {
        if (ListenerName(role) == name)
            return role;
    }
    return std::nullopt;
}

QString EndpointPath(const QString& name, Language language)
{
    // Indexed by Language, in the enum's order. The name is not checked: "netcheck" with English
    // gives a path that RouteForPath does not know.
    static const char* const kSuffix[] = {"", "_en", "_tw"};
    return kPhpPrefix + name + QLatin1String(kEndpointWord) +
           QLatin1String(kSuffix[int(language)]) + QStringLiteral(".php");
}

} // namespace lumvex::refserver
