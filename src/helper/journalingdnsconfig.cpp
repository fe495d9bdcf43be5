/*
 * Wraps a DNS configuration so that a change can be undone from the journal. Writes save the old
 * state first, and clears drop the records no longer needed.
 */
#include "helper/journalingdnsconfig.h"

namespace lumvex::helper {

JournalingDnsConfig::JournalingDnsConfig(platform::DnsConfig& dns, NetworkJournal& journal,
                                         std::function<bool(const QString&)> adapterExists)
    : m_dns(dns), m_journal(journal), m_adapterExists(std::move(adapterExists))
{
}

std::optional<QString> JournalingDnsConfig::staticServers(const QString& adapter)
{
    return m_dns.staticServers(adapter);
}

std::optional<QString> JournalingDnsConfig::learnedServers(const QString& adapter)
{
    return m_dns.learnedServers(adapter);
}

bool JournalingDnsConfig::writeStaticServers(const QString& adapter, const QString& servers)
{
    // Only the first write records: a later one would save the service's own servers as the state
    // to go back to.
    const bool first = !m_journal.hasDnsState(adapter);
    if (first && !m_journal.recordDnsState(adapter, m_dns.saveState(adapter)))
        return false; // not journaled, so not changed
    const bool written = m_dns.writeStaticServers(adapter, servers);
    // A record from an earlier write stays, as that write still has to be undone.
    if (!written && first)
        m_journal.forgetDnsState(adapter);
    return written;
}

bool JournalingDnsConfig::clearStaticServers(const QString& adapter)
{
    // A failed clear leaves the journal untouched, so the adapter can still be put back from it.
    if (!m_dns.clearStaticServers(adapter))
        return false;
    m_journal.forgetDnsState(adapter);
    for (const QString& other : m_journal.dnsAdapters())
        if (!m_adapterExists(other) || m_dns.saveState(other) == m_journal.dnsState(other))
            m_journal.forgetDnsState(other);
    return true;
}

QByteArray JournalingDnsConfig::saveState(const QString& adapter)
{
    return m_dns.saveState(adapter);
}

bool JournalingDnsConfig::restoreState(const QByteArray& state)
{
    return m_dns.restoreState(state);
}

} // namespace lumvex::helper
