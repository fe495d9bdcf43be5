#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace lumvex::platform {

// What the lock's packet filter lets out of the machine; everything else leaving it is
// dropped. Always allowed: loopback, DHCP (client to server, IPv4 and IPv6) and IPv6
// neighbour and router discovery, so that the machine keeps its addresses.
struct LockRules
{
    // Hosts reached outside the tunnel: the VPN server, the DNS servers, the bypass host.
    QList<quint32> ipv4Hosts;
    // The tunnels' interfaces while they are up (everything through them passes); empty
    // while no tunnel is up.
    QStringList tunnelInterfaces;

    bool operator==(const LockRules&) const = default;
};

// The lock's own packet filter: one table of this program's that, while applied, drops
// whatever leaves the machine except what the rules allow. Applying replaces the whole
// table in one step (there is never a moment with half a rule set, nor one without the
// table while it is being replaced); removing takes the table away in one step. Both are
// safe to repeat, and removing a table that is not there succeeds.
class LockFirewall
{
public:
    virtual ~LockFirewall() = default;

    // False when the rules were refused (an interface name that is not one) or could not
    // be applied; the table then stays as it was.
    virtual bool apply(const LockRules& rules) = 0;
    virtual bool remove() = 0;
    // Why the last apply or remove failed; empty when it succeeded.
    virtual QString lastError() const = 0;
};

// Whether `name` can be the name of a network interface: 1 to 15 characters of letters,
// digits, '.', '_' and '-' (no '/', blank, quote or anything a rule text would read).
bool IsInterfaceName(const QString& name);

} // namespace lumvex::platform
