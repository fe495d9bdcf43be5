#pragma once

#include "netconfig/networkjournal.h"
#include "platform/dnsconfig.h"

#include <functional>

namespace lumvex::helper {

// The DNS configuration of the service, journaled: before the first write to an adapter
// its configuration is recorded (forgotten again if the write fails). A clear that
// succeeds has put the adapter back, so its record goes, and with it the records of
// adapters that no longer exist (a tunnel's configuration goes with the tunnel) or whose
// configuration is again as recorded (one resolver file serves every adapter).
// Reads and the state calls go straight to the configuration.
class JournalingDnsConfig final : public platform::DnsConfig
{
public:
    // `adapterExists` tells whether the machine still has an adapter of that name.
    JournalingDnsConfig(platform::DnsConfig& dns, NetworkJournal& journal,
                        std::function<bool(const QString&)> adapterExists);

    std::optional<QString> staticServers(const QString& adapter) override;
    std::optional<QString> learnedServers(const QString& adapter) override;
    bool writeStaticServers(const QString& adapter, const QString& servers) override;
    bool clearStaticServers(const QString& adapter) override;
    QByteArray saveState(const QString& adapter) override;
    bool restoreState(const QByteArray& state) override;

private:
    platform::DnsConfig& m_dns;
    NetworkJournal& m_journal;
    std::function<bool(const QString&)> m_adapterExists;
};

} // namespace lumvex::helper
