#pragma once

#include "common/appstate.h"
#include "netconfig/dnsmanager.h"
#include "netconfig/networkjournal.h"
#include "netconfig/networklock.h"
#include "netconfig/routelists.h"
#include "netconfig/routemanager.h"
#include "platform/adapters.h"
#include "platform/dnsconfig.h"
#include "platform/machinefacts.h"
#include "platform/routetable.h"

#include <functional>

namespace lumvex {

// The network configuration of the program in one object: the route lists, the route,
// lock and DNS operations, and the flag-keeping sequences that the connect command, the
// end of a connection and the close of the program run. The application owns it; it
// holds references to the platform objects, the application state and the journal.
class NetConfig
{
public:
    struct Platform
    {
        platform::RouteTable& routes;
        platform::Adapters& adapters;
        platform::DnsConfig& dns;
        platform::MachineFacts& facts;
    };

    NetConfig(Platform platform, AppState& state, NetworkJournal& journal,
              std::function<QString()> tunnelClientAddress);
    NetConfig(const NetConfig&) = delete;
    NetConfig& operator=(const NetConfig&) = delete;

    RouteLists& lists() { return m_lists; }
    // Where setTunnelDns learns the tunnel's client address (empty when unknown).
    void setTunnelClientAddress(std::function<QString()> source)
    {
        m_dns.setTunnelClientAddress(std::move(source));
    }
    RouteManager& routes() { return m_routes; }
    NetworkLock& lock() { return m_lock; }
    DnsManager& dns() { return m_dns; }

    // Connect command, bypass step: on the first connect with route type 0, prepare and
    // add the bypass route and mark it applied.
    void ApplyBypassRoute(int routetypeIndex);
    // Connect command, lock step, by LocalLockMode ("2" on, "1" off); `server` is the
    // dialled server's address as the connect command resolved it (a name is resolved
    // here); empty when it has none, and the host route then has no address.
    void ApplyLocalLock(const QString& localLockMode, const QString& server);
    // The tunnel is up: when the machine's DNS is untouched and the user chose servers,
    // apply them to the default adapter and the tunnel adapter.
    void ApplyTunnelDns(const QString& dnsServers);
    // The end of a connection: the lock's host routes go and DNS comes back; a lock that
    // removed the default routes stays in force.
    void UndoNetworkChanges();
    // The close of the program: every route change is undone, the lock lifted and DNS
    // put back.
    void RestoreOnClose();
    // The machine was put back without this object (the network service played its journal
    // back after it was restarted): nothing of this run is applied any more, so nothing is
    // undone and the next connect applies its changes again.
    void ForgetAppliedChanges();
    // Whether any change of this run is applied (a flag of NetworkFlags set).
    bool HasAppliedChanges() const;
    // The network service that made this run's changes went away: when anything was
    // applied, `restart` starts its successor (which puts the machine back as it starts),
    // and this run forgets its changes; the next connect applies them again from the
    // program's own settings.
    void ServiceGone(const std::function<void()>& restart);

private:
    Platform m_platform;
    AppState& m_state;
    RouteLists m_lists;
    RouteManager m_routes;
    NetworkLock m_lock;
    DnsManager m_dns;
};

} // namespace lumvex
