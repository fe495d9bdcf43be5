/*
 * Puts together the URLs of back-end requests and web-pane pages out of fixed parts and a host the
 * caller supplies. One compile-time table, indexed by the enum value, holds what is known about
 * each endpoint. EndpointUrl calls EndpointPath, which calls EndpointFile, and that reads the stem
 * and the language flag from the table; LineListUrl adds a query to the result. Nothing here sends
 * a request or keeps changing state, so host kind, time-out and failover are data for callers to
 * act on.
 */
#include "backend/endpoints.h"

#include "backend/http.h"
#include "common/language.h"

#include <QUrl>
#include <array>

namespace lumvex {

namespace {

constexpr int kLoginPostTimeoutMs = 2000;
constexpr int kIpcheckTimeoutMs = 4000;
constexpr int kReportTimeoutMs = 2000;
constexpr int kAccountPostTimeoutMs = 2000;

using enum Endpoint;
using enum RequestStyle;
using enum HostKind;

// A row's position is its key, so a new Endpoint needs its row at the same position as its
// enumerator. If the array size grows without a new row, the extra element is zeroed: its endpoint
// reads as NetCheck (0) instead of its index, and the assertion below stops the build.
constexpr std::array<EndpointInfo, 9> kEndpoints{{
    {NetCheck, "netcheck", PageFetch, CheckHosts, false, kPageReadTimeoutMs, false},
    {UserCheck, "usercheck", FormPost, HostKind::ServiceHost, true, kLoginPostTimeoutMs, true},
    {VpnList, "vpnlist", PageFetch, HostKind::ServiceHost, true, kPageReadTimeoutMs, false},
    {FlushVpnList, "flushvpnlist", PageFetch, HostKind::ServiceHost, true, kPageReadTimeoutMs,
     false},
    {IpCheck, "ipcheck", FormPost, HostKind::ServiceHost, false, kIpcheckTimeoutMs, false},
    {StatusCheck, "statuscheck", FormPost, HostKind::ServiceHost, false, kReportTimeoutMs, false},
    {StopCheck, "stopcheck", FormPost, HostKind::ServiceHost, false, kReportTimeoutMs, false},
    {Register, "user_self_new_save", FormPost, AccountUrl, false, kAccountPostTimeoutMs, false},
    {PasswordChange, "mypass_save", FormPost, AccountUrl, false, kAccountPostTimeoutMs, false},
}};

constexpr bool TableFollowsTheEnum()
{
    for (std::size_t i = 0; i < kEndpoints.size(); ++i) {
        if (static_cast<std::size_t>(kEndpoints[i].endpoint) != i)
            return false;
    }
    return true;
}
static_assert(TableFollowsTheEnum(), "one row per Endpoint, in declaration order");

} // namespace

std::span<const EndpointInfo> EndpointTable()
{
    // The span views static storage, so it stays valid for the whole run and callers may keep it.
    return kEndpoints;
}

const EndpointInfo& InfoOf(Endpoint endpoint)
{
    // There is no range check: the value must be an enumerator that has a row.
    return kEndpoints[static_cast<std::size_t>(endpoint)];
}

QString LanguageSuffix(int languageCode)
{
    switch (languageCode) {
    case kEnglish:
        return QStringLiteral("_en");
    case kTraditionalChinese:
        return QStringLiteral("_tw");
    default:
        return QString();
    }
}

QString EndpointFile(Endpoint endpoint, int languageCode)
{
    const EndpointInfo& info = InfoOf(endpoint);
    // UserCheck in English gives "userchecklumvex81_en.php"; IpCheck gives "ipchecklumvex81.php"
    // in any language, because its row has no language variants.
    QString file = QString::fromLatin1(info.stem) + QString::fromLatin1(kEndpointVersionWord);
    if (info.languageVariants)
        file += LanguageSuffix(languageCode);
    return file + QStringLiteral(".php");
}

QString EndpointPath(Endpoint endpoint, int languageCode)
{
    return QString::fromLatin1(kEndpointFolder) + EndpointFile(endpoint, languageCode);
}

QString EndpointUrl(const QString& host, Endpoint endpoint, int languageCode)
{
    return QStringLiteral("http://") + host + EndpointPath(endpoint, languageCode);
}

QString LineListUrl(const QString& host, Endpoint list, int languageCode, const QString& viewToken,
                    const QString& userName)
{
    // Only the user name is encoded, so "a&b" is sent as "a%26b". The token goes in as it stands
    // and must already be fit for a query.
    return EndpointUrl(host, list, languageCode) + QStringLiteral("?viewstr=") + viewToken +
           QStringLiteral("&&viewuser=") + QString::fromLatin1(QUrl::toPercentEncoding(userName));
}

QString PagePath(Page page)
{
    switch (page) {
    case Page::MainTop:
        return QStringLiteral("/lumvexclient/maintop.htm");
    case Page::News:
        return QStringLiteral("/lumvexclient/news.htm");
    case Page::LoginBanner:
        return QStringLiteral("/lumvexclient/top.htm");
    case Page::NoticeBoard:
        return QStringLiteral("/lumvexclient/right.htm");
    }
    // Reached only by a value outside the enum; PageUrl then yields the bare host.
    return QString();
}

QString PageUrl(const QString& host, Page page)
{
    return QStringLiteral("http://") + host + PagePath(page);
}

} // namespace lumvex
