#pragma once

#include "common/appstate.h"
#include "netconfig/networkjournal.h"
#include "netconfig/routemanager.h"
#include "platform/adapters.h"
#include "platform/dnsconfig.h"

#include <functional>

namespace lumvex {

// The user's DNS choice applied to the default adapter and the tunnel adapter, and the
// machine's own servers put back afterwards. No operation shows a message; failures of
// the DNS configuration are ignored.
class DnsManager
{
public:
    // The argument of setLocalDns / setTunnelDns that means "put back".
    static inline const QString kRestoreMarker = QStringLiteral("aa");

    // tunnelClientAddress gives the tunnel's own (client) address, empty when unknown.
    DnsManager(RouteManager& routes, platform::Adapters& adapters, platform::DnsConfig& dns,
               NetworkFlags& flags, NetworkJournal& journal,
               std::function<QString()> tunnelClientAddress);

    // Finds the default adapter (the first whose first gateway is the default gateway)
    // and records its servers: the static ones ("2"), else the learned ones ("3"). False
    // when the adapters cannot be listed.
    bool recordLocalDns();
    void setLocalDns(const QString& servers);
    void setTunnelDns(const QString& servers);
    // Writes the adapter's static servers; an empty value clears them. The adapter's
    // configuration is journaled before this program first changes it.
    bool WriteNameServer(const QString& adapter, const QString& value);

    // Replaces the source of the tunnel's client address (set by the dial-up side).
    void setTunnelClientAddress(std::function<QString()> source)
    {
        m_tunnelClientAddress = std::move(source);
    }

    // The default gateway as recordLocalDns found it.
    QString defaultGateway;

private:
    RouteManager& m_routes;
    platform::Adapters& m_adapters;
    platform::DnsConfig& m_dns;
    NetworkFlags& m_flags;
    NetworkJournal& m_journal;
    std::function<QString()> m_tunnelClientAddress;
};

} // namespace lumvex
