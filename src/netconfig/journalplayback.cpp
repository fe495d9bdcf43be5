#include "netconfig/journalplayback.h"

#include "netconfig/machinesnapshot.h"

namespace lumvex {

using platform::Ipv6Route;
using platform::RouteRow;
using platform::RouteStatus;

JournalPlayback::JournalPlayback(platform::RouteTable& routes, platform::DnsConfig& dns,
                                 platform::LockFirewall* firewall)
    : m_routes(routes), m_dns(dns), m_firewall(firewall)
{
}

QStringList JournalPlayback::undo(const JournalRecord& record) const
{
    QStringList failures;
    for (const RouteRow& r : record.added) {
        const RouteStatus st = m_routes.deleteRow(r);
        if (st != RouteStatus::Ok && st != RouteStatus::NotFound)
            failures << QStringLiteral("delete ") + platform::DescribeRoute(r);
    }
    for (const RouteRow& r : record.removed) {
        const RouteStatus st = m_routes.restoreRow(r);
        if (st != RouteStatus::Ok && st != RouteStatus::Exists)
            failures << QStringLiteral("restore ") + platform::DescribeRoute(r);
    }
    for (const Ipv6Route& r : record.removedIpv6) {
        const RouteStatus st = m_routes.restoreIpv6Route(r);
        if (st != RouteStatus::Ok && st != RouteStatus::Exists)
            failures << QStringLiteral("restore ") + platform::DescribeRoute(r);
    }
    for (auto it = record.dns.crbegin(); it != record.dns.crend(); ++it) {
        if (!m_dns.restoreState(it->state))
            failures << QStringLiteral("restore DNS of ") + it->adapter;
    }
    if (record.lockFirewall && m_firewall && !m_firewall->remove())
        failures << QStringLiteral("remove the lock's packet filter: ") + m_firewall->lastError();
    return failures;
}

std::optional<QStringList> JournalPlayback::putBackSnapshot(const QByteArray& bytes) const
{
    const auto snapshot = MachineSnapshot::parse(bytes);
    if (!snapshot)
        return std::nullopt;
    QStringList failures = snapshot->putBack(m_routes, m_dns);
    // Before the first change there was no packet filter of ours; the table is ours by name.
    if (m_firewall && !m_firewall->remove())
        failures << QStringLiteral("remove the lock's packet filter: ") + m_firewall->lastError();
    return failures;
}

} // namespace lumvex
