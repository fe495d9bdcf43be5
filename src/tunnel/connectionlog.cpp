#include "tunnel/connectionlog.h"

#include "common/textflag.h"

#include <QRegularExpression>
#include <algorithm>

namespace lumvex {

namespace {

// "password=xyz", "Upassword: xyz", "secret=xyz": the value after the word, up to the next
// blank. ("password" followed by a blank is left alone: the dialer's error texts use the
// word in sentences; a password itself is blanked as a secret.)
const QRegularExpression& SecretOption()
{
    // Group 1 is the word, group 2 the separator and group 3 the value. The word is not anchored,
    // so "Upassword: xyz" matches from its second letter. Being static, the pattern is built once.
    static const QRegularExpression option(
        QStringLiteral("(password|passwd|secret)(\\s*[=:]\\s*)(\\S+)"),
        QRegularExpression::CaseInsensitiveOption);
    return option;
}

// One line when a flag changed: `set` when it went on, `cleared` when it went off.
void Changed(QStringList& lines, bool before, bool after, const char* set, const char* cleared)
{
    if (!before && after)
        lines << QLatin1String(set);
    else if (before && !after)
        lines << QLatin1String(cleared);
}

} // namespace

QStringList DescribeNetworkChanges(const NetworkFlags& before, const NetworkFlags& after,
                                   const QString& dnsServers)
{
    QStringList lines;
    Changed(lines, before.BypassRouteApplied, after.BypassRouteApplied,
            "Route added: the bypass route", "Route removed: the bypass route");
    Changed(lines, before.RouteTypeRoutesApplied, after.RouteTypeRoutesApplied,
            "Routes added: the route type's list", "Routes removed: the route type's list");
    Changed(lines, before.DefaultRoutesRemoved, after.DefaultRoutesRemoved,
            "Network lock: default routes removed", "Network lock: default route restored");
    Changed(lines, before.DnsRoutesApplied, after.DnsRoutesApplied,
            "Network lock: routes to the DNS servers added",
            "Network lock: routes to the DNS servers removed");
    Changed(lines, before.ServerRouteApplied, after.ServerRouteApplied,
            "Network lock: route to the server added", "Network lock: route to the server removed");
    const bool dnsBefore = IsFlagOn(before.DnsMode);
    const bool dnsAfter = IsFlagOn(after.DnsMode);
    if (!dnsBefore && dnsAfter)
        lines << QStringLiteral("DNS servers set: ") + dnsServers;
    else if (dnsBefore && !dnsAfter)
        lines << QStringLiteral("DNS servers put back");
    return lines;
}

ConnectionLog::ConnectionLog(std::function<QDateTime()> clock, QObject* parent)
    : QObject(parent), m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = [] { return QDateTime::currentDateTime(); };
}

QString ConnectionLog::Scrub(const QString& line, const QStringList& secrets)
{
    QString scrubbed = line;
    // The order of the list matters: with "abc" before "abcd1", the longer secret would become
    // "********d1" and leave its tail readable. addSecret keeps the longest first; other callers
    // must do the same and pass no empty string, which would match everywhere.
    for (const QString& secret : secrets)
        scrubbed.replace(secret, kHidden);
    // The word and separator are put back, so "password=xyz" becomes "password=********". A value
    // the loop has already blanked is just replaced by the same mask.
    scrubbed.replace(SecretOption(), QStringLiteral("\\1\\2") + kHidden);
    return scrubbed;
}

void ConnectionLog::beginDial(const QString& lineName)
{
    // The new block counts towards the limit: with 5 kept, the sixth dial drops the first.
    m_dials.append(QStringList());
    bool dropped = false;
    while (m_dials.size() > kKeptDials) {
        m_dials.removeFirst();
        dropped = true;
    }
    // Sent before the title is appended: a listener that reads lines() again here does not see the
    // title yet and gets it once, through lineAdded.
    if (dropped)
        Q_EMIT trimmed();
    append(stamped(QStringLiteral("=== Connect: ") + lineName));
}

void ConnectionLog::add(const QString& text)
{
    // append() writes to the last block, so one must exist. A block opened here has no title but
    // counts towards the limit like the others.
    if (m_dials.isEmpty())
        m_dials.append(QStringList());
    append(stamped(QStringLiteral("    ") + text));
}

void ConnectionLog::addSecret(const QString& secret)
{
    // With a minimum of 3, "ab" is ignored and "abc" is taken. A secret given again is not stored
    // twice.
    if (secret.size() < kShortestSecret || m_secrets.contains(secret))
        return;
    m_secrets.append(secret);
    // A secret that holds another one is blanked first.
    std::sort(m_secrets.begin(), m_secrets.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
}

QStringList ConnectionLog::lines() const
{
    QStringList all;
    for (const QStringList& dial : m_dials)
        all += dial;
    return all;
}

QString ConnectionLog::text() const
{
    return lines().join(QLatin1Char('\n'));
}

QString ConnectionLog::stamped(const QString& text) const
{
    return m_clock().toString(QStringLiteral("HH:mm:ss.zzz ")) + Scrub(text, m_secrets);
}

void ConnectionLog::append(const QString& line)
{
    // Stored before the signal, so a listener that calls lines() finds the new line there.
    m_dials.last().append(line);
    Q_EMIT lineAdded(line);
}

} // namespace lumvex
