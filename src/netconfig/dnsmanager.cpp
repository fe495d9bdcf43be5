/*
 * Applies DNS servers to the default and tunnel adapters and puts the default adapter's own back.
 * recordLocalDns stores that adapter and its servers in the shared NetworkFlags, and setLocalDns
 * works from them; without a recorded adapter it writes nothing. Recording has to precede the
 * first change, or the program's own servers would be taken for the user's. Both setters write
 * through WriteNameServer, which journals the adapter's state first.
 */
#include "netconfig/dnsmanager.h"

#include "common/textflag.h"

namespace lumvex {

namespace {

// The kind decides what a restore writes: static servers are written back, while learned ones are
// not, since that would pin them as static.
const QString kKindStatic = QStringLiteral("2");
const QString kKindLearned = QStringLiteral("3");

} // namespace

DnsManager::DnsManager(RouteManager& routes, platform::Adapters& adapters, platform::DnsConfig& dns,
                       NetworkFlags& flags, NetworkJournal& journal,
                       std::function<QString()> tunnelClientAddress)
    : m_routes(routes), m_adapters(adapters), m_dns(dns), m_flags(flags), m_journal(journal),
      m_tunnelClientAddress(std::move(tunnelClientAddress))
{
}

bool DnsManager::recordLocalDns()
{
    defaultGateway = m_routes.ReadDefaultGateway();
    const auto adapters = m_adapters.listAdapters();
    if (!adapters)
        return false;
    // Having no default gateway is no failure: the flags keep their earlier values.
    if (defaultGateway.isEmpty())
        return true;
    for (const platform::AdapterInfo& adapter : *adapters) {
        if (adapter.gateways.isEmpty() || adapter.gateways.first() != defaultGateway)
            continue;
        m_flags.DefaultAdapterId = adapter.name;
        const auto statics = m_dns.staticServers(adapter.name);
        if (!statics)
            return true;
        m_flags.OriginalDnsServers = *statics;
        m_flags.OriginalDnsKind = kKindStatic;
        if (m_flags.OriginalDnsServers.isEmpty()) {
            // If this read fails, the kind stays static with an empty list, so a restore still
            // clears the static servers.
            const auto learned = m_dns.learnedServers(adapter.name);
            if (!learned)
                return true;
            m_flags.OriginalDnsServers = *learned;
            m_flags.OriginalDnsKind = kKindLearned;
        }
        return true;
    }
    return true;
}

void DnsManager::setLocalDns(const QString& servers)
{
    if (servers.isEmpty())
        return;
    if (!m_flags.DefaultAdapterId.isEmpty()) {
        if (servers != kRestoreMarker) {
            WriteNameServer(m_flags.DefaultAdapterId, servers);
        } else {
            const QString value =
                m_flags.OriginalDnsKind == kKindStatic ? m_flags.OriginalDnsServers : QString();
            // The tunnel adapter's change goes with the tunnel, so once the default adapter
            // is back nothing is left to put back after a crash.
            if (WriteNameServer(m_flags.DefaultAdapterId, value))
                m_journal.forgetDnsStates();
        }
    }
    m_flags.DnsMode = kFlagOn;
}

void DnsManager::setTunnelDns(const QString& servers)
{
    if (servers.isEmpty())
        return;
    const QString client = m_tunnelClientAddress ? m_tunnelClientAddress() : QString();
    if (!client.isEmpty()) {
        if (const auto adapters = m_adapters.listAdapters()) {
            for (const platform::AdapterInfo& adapter : *adapters) {
                if (!adapter.ipv4Addresses.contains(client))
                    continue;
                // Restoring clears the servers here, because the recorded originals belong to the
                // default adapter.
                WriteNameServer(adapter.name, servers == kRestoreMarker ? QString() : servers);
                break;
            }
        }
    }
    m_flags.DnsMode = kFlagOn;
}

bool DnsManager::WriteNameServer(const QString& adapter, const QString& value)
{
    // Only the first state is journaled. Saving again on a second change would replace the user's
    // configuration with servers this program wrote.
    if (!m_journal.hasDnsState(adapter) &&
        !m_journal.recordDnsState(adapter, m_dns.saveState(adapter)))
        return false; // not journaled, so not changed
    return value.isEmpty() ? m_dns.clearStaticServers(adapter)
                           : m_dns.writeStaticServers(adapter, value);
}

} // namespace lumvex
