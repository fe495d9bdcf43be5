#include "netconfig/netconfig.h"

#include "common/textflag.h"

namespace lumvex {

// The initialisers rely on the declaration order in the class: m_lists comes before m_routes, and
// m_routes before the lock and DNS objects, since each is passed to the later ones.
NetConfig::NetConfig(Platform platform, AppState& state, NetworkJournal& journal,
                     std::function<QString()> tunnelClientAddress)
    : m_platform(platform), m_state(state),
      m_routes(platform.routes, platform.adapters, m_lists, state.login, journal),
      m_lock(m_routes, platform.routes, state.network, journal),
      m_dns(m_routes, platform.adapters, platform.dns, state.network, journal,
            std::move(tunnelClientAddress))
{
}

void NetConfig::ApplyBypassRoute(int routetypeIndex)
{
    NetworkFlags& flags = m_state.network;
    // UndoNetworkChanges leaves this flag alone, so the bypass route is added once and survives
    // reconnects until RestoreOnClose.
    if (flags.BypassRouteApplied || routetypeIndex != 0)
        return;
    m_routes.PrepareBypassRoute();
    m_routes.AddBypassRoute();
    flags.BypassRouteApplied = true;
}

void NetConfig::ApplyLocalLock(const QString& localLockMode, const QString& server)
{
    NetworkFlags& flags = m_state.network;
    if (IsFlagOn(localLockMode)) {
        if (!flags.DefaultRoutesRemoved) {
            m_lock.RemoveDefaultRoutes();
            flags.DefaultRoutesRemoved = true;
        } else {
            // Another program (a DHCP client, a network manager) may have put a default
            // route back while the lock was in force.
            m_lock.RemoveReaddedDefaultRoutes();
        }
        if (!flags.DnsRoutesApplied) {
            m_lock.AddDnsRoutes();
            flags.DnsRoutesApplied = true;
        }
        if (!flags.ServerRouteApplied) {
            const QString address = server.isEmpty()
                                        ? QString()
                                        : m_platform.facts.ResolveIPv4(server).value_or(QString());
            m_lock.AddServerRoute(address);
            flags.ServerRouteApplied = true;
        }
    } else if (localLockMode == kFlagOff) {
        if (flags.DefaultRoutesRemoved) {
            m_lock.RestoreDefaultRoute();
            flags.DefaultRoutesRemoved = false;
        }
        if (flags.DnsRoutesApplied) {
            m_lock.RemoveDnsRoutes();
            flags.DnsRoutesApplied = false;
        }
        if (flags.ServerRouteApplied) {
            m_lock.RemoveServerRoute();
            flags.ServerRouteApplied = false;
        }
    }
}

void NetConfig::ApplyTunnelDns(const QString& dnsServers)
{
    if (m_state.network.DnsMode != kFlagOff || dnsServers.isEmpty())
        return;
    m_dns.setLocalDns(dnsServers);
    m_dns.setTunnelDns(dnsServers);
}

void NetConfig::UndoNetworkChanges()
{
    NetworkFlags& flags = m_state.network;
    if (flags.RouteTypeRoutesApplied)
        m_routes.RemoveRouteTypeRoutes();
    if (flags.ServerRouteApplied)
        m_lock.RemoveServerRoute();
    flags.ServerRouteApplied = false;
    if (flags.DnsRoutesApplied)
        m_lock.RemoveDnsRoutes();
    flags.DnsRoutesApplied = false;
    if (IsFlagOn(flags.DnsMode)) {
        m_dns.setLocalDns(DnsManager::kRestoreMarker);
        flags.DnsMode = kFlagOff;
    }
}

void NetConfig::RestoreOnClose()
{
    NetworkFlags& flags = m_state.network;
    if (flags.BypassRouteApplied)
        m_routes.RemoveBypassRoute();
    if (flags.RouteTypeRoutesApplied)
        m_routes.RemoveRouteTypeRoutes();
    if (flags.ServerRouteApplied)
        m_lock.RemoveServerRoute();
    if (flags.DnsRoutesApplied)
        m_lock.RemoveDnsRoutes();
    flags.BypassRouteApplied = false;
    flags.RouteTypeRoutesApplied = false;
    flags.ServerRouteApplied = false;
    flags.DnsRoutesApplied = false;
    if (flags.DefaultRoutesRemoved) {
        m_lock.RestoreDefaultRoute();
        flags.DefaultRoutesRemoved = false;
    }
    if (IsFlagOn(flags.DnsMode)) {
        m_dns.setLocalDns(DnsManager::kRestoreMarker);
        flags.DnsMode = kFlagOff;
    }
}

void NetConfig::ForgetAppliedChanges()
{
    NetworkFlags& flags = m_state.network;
    flags.BypassRouteApplied = false;
    flags.RouteTypeRoutesApplied = false;
    flags.ServerRouteApplied = false;
    flags.DnsRoutesApplied = false;
    flags.DefaultRoutesRemoved = false;
    if (IsFlagOn(flags.DnsMode))
        flags.DnsMode = kFlagOff;
    m_lock.Forget();
}

bool NetConfig::HasAppliedChanges() const
{
    const NetworkFlags& flags = m_state.network;
    return flags.BypassRouteApplied || flags.RouteTypeRoutesApplied || flags.ServerRouteApplied ||
           flags.DnsRoutesApplied || flags.DefaultRoutesRemoved || IsFlagOn(flags.DnsMode);
}

void NetConfig::ServiceGone(const std::function<void()>& restart)
{
    if (!HasAppliedChanges())
        return;
    if (restart)
        restart();
    ForgetAppliedChanges();
}

} // namespace lumvex
