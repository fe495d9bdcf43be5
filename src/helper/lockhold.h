#pragma once

#include "netconfig/networkjournal.h"
#include "platform/adapters.h"
#include "platform/lockfirewall.h"
#include "platform/routetable.h"
#include "platform/routewatch.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <functional>
#include <optional>

namespace lumvex::helper {

// Keeps the local network lock in force against other programs. The window applies the
// lock through the service by deleting the machine's default routes; from then until it
// puts them back, the journal holds them as removed, and that is what "the lock is in
// force" means here. Meanwhile:
//
// - the routing tables are watched, and every route that would carry traffic past the
//   lock is deleted as soon as it appears: an IPv4 default route or a half of the address
//   space (0.0.0.0/1, 128.0.0.0/1), or an IPv6 default route, on any interface but the
//   tunnel's, that the service did not make itself (a DHCP client's renewal, a router
//   advertisement, a network manager, a second link). Each is journaled as removed before
//   it goes; one the journal cannot hold is left (and the packet filter still stops its
//   traffic);
// - the lock's packet filter, when there is one, lets out only the hosts the service
//   routes around the tunnel (the host routes it made: VPN server, DNS servers, bypass
//   host) and, while a tunnel is up, the tunnel's interface. It is journaled before it is
//   applied and replaced whenever those change.
//
// When the lock is lifted (the window put its routes back, or the journal was played
// back), the watch stops, the packet filter goes, and each route taken away meanwhile
// comes back exactly as it was when its interface still exists: the program that made it
// wanted it, and the machine is then as that program left it. A route whose interface has
// gone meanwhile went with it and is forgotten; one the kernel learned from a router
// advertisement after the lock came into force is left to the router's next
// advertisement, which brings it back with its lifetime. Routes there as the lock comes
// into force (which the window is about to take away itself) are the machine's own and
// always come back exactly. After a crash the journal's playback puts
// them back the same way (a route whose interface has gone is then reported).
//
// The tunnel is the interface of the tunnel's own routes (the halves of the address space
// that the service made), and any PPP link (pppN: the dialer's pppd makes those, and
// nothing else on a desktop that runs this program does). Runs on the service's thread; every call
// takes `journalLock` itself, so callers must not hold it.
class LockHold final
{
public:
    struct Parts
    {
        platform::RouteTable& table; // unjournaled: what is taken is journaled here
        platform::Adapters& adapters;
        platform::RouteWatch& watch;
        platform::LockFirewall* firewall; // none: no packet filter
        NetworkJournal& journal;
        QMutex& journalLock;
    };

    explicit LockHold(Parts parts);
    LockHold(const LockHold&) = delete;
    LockHold& operator=(const LockHold&) = delete;

    // Follows what the journal says is applied: to call after every change the service
    // made or undid, and after a tunnel came or went.
    void update();
    bool inForce() const { return m_inForce; }

    // Called, with a description, for every route taken away (tests and measurements).
    void setTakenObserver(std::function<void(const QString&)> observer)
    {
        m_takenObserver = std::move(observer);
    }
    // The routes taken away and not yet put back.
    const QList<platform::RouteRow>& takenRoutes() const { return m_taken; }
    const QList<platform::Ipv6Route>& takenIpv6Routes() const { return m_taken6; }

private:
    // All with the journal lock held.
    bool lockApplied() const;
    QList<quint32> tunnelInterfaces() const;
    bool madeByService(const platform::RouteRow& row) const;
    void enforce();
    void takeIpv4(const platform::RouteRow& row);
    void takeIpv6(const platform::Ipv6Route& route);
    void followFirewall();
    void release();
    bool interfaceExists(quint32 index) const;
    void changed();

    Parts m_parts;
    bool m_inForce = false;
    QList<platform::RouteRow> m_taken;
    QList<platform::Ipv6Route> m_taken6;
    QList<platform::Ipv6Route> m_machine6;      // taken as the lock came into force
    bool m_machinesOwn = false;                 // while taking those
    std::optional<platform::LockRules> m_rules; // as applied
    QString m_firewallProblem;                  // logged once until it changes
    std::function<void(const QString&)> m_takenObserver;
};

// Whether `name` is the name of a PPP link as pppd names them (ppp0, ppp1, ...).
bool IsTunnelLinkName(const QString& name);

} // namespace lumvex::helper
