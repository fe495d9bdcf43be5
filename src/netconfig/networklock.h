#pragma once

#include "common/appstate.h"
#include "netconfig/networkjournal.h"
#include "netconfig/routemanager.h"

namespace lumvex {

// The local network lock: while it is in force the machine has no default route, IPv4 or
// IPv6, so nothing leaves it outside the tunnel except through three host routes kept
// through the machine's own gateway (the VPN server and the first two DNS servers of the
// default adapter). The operations change no flag; the callers do (see NetConfig).
class NetworkLock
{
public:
    NetworkLock(RouteManager& routes, platform::RouteTable& table, const NetworkFlags& flags,
                NetworkJournal& journal);

    // Records the default gateway and its interface, then deletes every IPv4 route to
    // 0.0.0.0 on every interface and every IPv6 default route, keeping each default route
    // that went as read (table, protocol, metric, scope, source, interface, next hop).
    void RemoveDefaultRoutes();
    // The lock is in force and another program may have put a default route back since:
    // deletes the default routes there are now as RemoveDefaultRoutes does, keeping each
    // for the restore, but leaves the gateway recorded when the lock was applied.
    void RemoveReaddedDefaultRoutes();
    // Puts back exactly the IPv4 and IPv6 default routes that RemoveDefaultRoutes deleted,
    // each from what was read; only when the table could not be read around the removal,
    // one IPv4 default route through the gateway recorded then.
    void RestoreDefaultRoute();
    // Forgets what was removed: the machine was put back by someone else (the network
    // service, when it was restarted).
    void Forget();
    void AddServerRoute(const QString& address);
    void RemoveServerRoute();
    void AddDnsRoutes();
    void RemoveDnsRoutes();

    // The default routes deleted and not yet put back.
    const QList<platform::RouteRow>& removedIpv4Routes() const { return m_removedIpv4; }
    const QList<platform::Ipv6Route>& removedIpv6Routes() const { return m_removedIpv6; }

private:
    // Deletes every IPv4 route to 0.0.0.0 and every IPv6 default route there is now and
    // keeps what went.
    void takeDefaultRoutes(bool firstTime);

    RouteManager& m_routes;
    platform::RouteTable& m_table;
    const NetworkFlags& m_flags;
    NetworkJournal& m_journal;
    QList<platform::RouteRow> m_removedIpv4;
    bool m_knowsRemovedIpv4 = false;
    QList<platform::Ipv6Route> m_removedIpv6;
};

// Whether the lock is in force: its default routes are removed and not put back yet (the
// next connect with the option off, or the end of the program, puts them back). While no
// tunnel is up the machine then reaches nothing beyond its own network.
inline bool LockInForce(const NetworkFlags& flags)
{
    return flags.DefaultRoutesRemoved;
}

// The DNS servers the lock keeps reachable: the pieces of a server list split at "," and
// blanks (learned lists are separated by blanks).
QStringList LockDnsPieces(const QString& servers);

} // namespace lumvex
