/*
 * Splits the discovery reply into named fields, tests host names, chooses the order of the service
 * hosts and stores the outcome in the login state. The functions do not call one another: the
 * caller parses, may test a host with IsServiceHost, selects the hosts and then applies both
 * results. Parsing checks nothing, so a malformed reply shows up as odd or empty fields, not as an
 * error.
 */
#include "backend/discovery.h"

#include "common/appstate.h"
#include "common/textsplit.h"

#include <algorithm>

namespace lumvex {
namespace {

constexpr qsizetype kMaxHostNameLength = 253;
constexpr qsizetype kMaxHostLabelLength = 63;
constexpr int kIPv4Parts = 4;
constexpr int kMaxIPv4Part = 255;
constexpr qsizetype kMaxPortDigits = 5;
constexpr int kMaxPort = 65535;

bool isAsciiDigit(QChar c)
{
    // Compares with ASCII digits because QChar::isDigit also accepts the digits of other scripts.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool allDigits(QStringView text)
{
    // all_of is true for an empty range, so without the first test an empty address part or port
    // would pass as a number.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isAsciiDigit);
}

// Four decimal numbers 0..255 without leading zeros (which some parsers read as octal).
bool isDottedIPv4(QStringView text)
{
    const auto parts = text.split(QLatin1Char('.'));
    if (parts.size() != kIPv4Parts)
        return false;
    return std::all_of(parts.begin(), parts.end(), [](QStringView part) {
        // The length is limited before toInt, so the number cannot overflow. "7" and "255" pass;
        // "07", "256" and an empty part do not.
        return allDigits(part) && part.size() <= 3 &&
               !(part.size() > 1 && part.front() == QLatin1Char('0')) &&
               part.toInt() <= kMaxIPv4Part;
    });
}

bool isHostLabel(QStringView label)
{
    if (label.isEmpty() || label.size() > kMaxHostLabelLength)
        return false;
    if (label.front() == QLatin1Char('-') || label.back() == QLatin1Char('-'))
        return false;
    return std::all_of(label.begin(), label.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return isAsciiDigit(c) || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'-';
    });
}

bool isHostName(QStringView text)
{
    if (text.isEmpty() || text.size() > kMaxHostNameLength)
        return false;
    const auto labels = text.split(QLatin1Char('.'));
    return std::all_of(labels.begin(), labels.end(), isHostLabel) && !allDigits(labels.back());
}

bool isPort(QStringView text)
{
    // Five digits at most keep toInt in range; 0 and 65536 are then refused by value.
    if (!allDigits(text) || text.size() > kMaxPortDigits)
        return false;
    const int port = text.toInt();
    return port >= 1 && port <= kMaxPort;
}

} // namespace

DiscoveryReply ParseDiscoveryReply(const QString& body)
{
    // The fields between bars are, in order, addresses, version data, back-end host, download and
    // extra text. Version data "1.2-3-x-60000" gives version 1.2, level 3, extra x and a heartbeat
    // interval of 60000, all still text.
    const auto fields = SplitIntoSlots<5>(body, QStringLiteral("|"));
    const auto addresses = SplitIntoSlots<5>(fields[0], QStringLiteral("-"));
    const auto version = SplitIntoSlots<5>(fields[1], QStringLiteral("-"));
    // Keeps what stands before the first "(" and, within that, before the first ")".
    const auto download = SplitIntoSlots<5>(SplitIntoSlots<5>(fields[3], QStringLiteral("("))[0],
                                            QStringLiteral(")"));

    DiscoveryReply reply;
    reply.LocalAddress = addresses[0];
    reply.BypassAddress = addresses[1];
    reply.LatestVersion = version[0];
    reply.UpdateLevel = version[1];
    reply.VersionExtra = version[2];
    reply.HeartbeatIntervalMs = version[3];
    reply.BackendHost = fields[2];
    reply.DownloadUrl = download[0];
    reply.Extra = fields[4];
    return reply;
}

bool IsDottedIPv4(const QString& text)
{
    return isDottedIPv4(text);
}

bool IsServiceHost(const QString& host)
{
    QStringView name(host);
    // Everything after the first colon must be a port: "host:8080" passes, while "host:" and an
    // IPv6 address fail.
    if (const qsizetype colon = name.indexOf(QLatin1Char(':')); colon >= 0) {
        if (!isPort(name.mid(colon + 1)))
            return false;
        name = name.left(colon);
    }
    return isDottedIPv4(name) || isHostName(name);
}

ServiceHosts SelectServiceHosts(bool primaryAnswered, const QString& backendHost,
                                const QString& fallbackCheckHost)
{
    // The host that is not preferred is kept as the second choice, so both stay available to the
    // caller.
    if (primaryAnswered)
        return {backendHost, fallbackCheckHost};
    return {fallbackCheckHost, backendHost};
}

void ApplyDiscovery(LoginState& login, const DiscoveryReply& reply, const ServiceHosts& hosts)
{
    login.LocalAddress = reply.LocalAddress;
    login.BypassAddress = reply.BypassAddress;
    login.LatestVersion = reply.LatestVersion;
    login.UpdateLevel = reply.UpdateLevel;
    login.HeartbeatIntervalMs = reply.HeartbeatIntervalMs;
    login.DownloadUrl = reply.DownloadUrl;
    // The hosts come from the selection, not from reply.BackendHost, which would ignore whether
    // the primary host answered.
    login.ServiceHost = hosts.ServiceHost;
    login.FallbackServiceHost = hosts.FallbackServiceHost;
}

} // namespace lumvex
