#pragma once

#include "helper/clienttracker.h"
#include "helper/dialownership.h"

#include <QString>

namespace lumvex::helper {

// What the service's clients hold: the one whose network changes are applied (its unique
// bus name; empty while none are), the dial entries and dials each wrote or started, and
// the dial the dialer has in progress or connected, as it last said.
struct ClientHoldings
{
    QString changeOwner;
    DialOwnership ownership;
    quint32 activeDial = 0;

    // Whether the dial in progress or connected is `client`'s.
    bool holdsDial(const QString& client) const { return ownership.ownsDial(client, activeDial); }
    // Whether another client than `client`, still on the bus, has its changes applied.
    bool changesOfOther(const QString& client, const ClientTracker& clients) const
    {
        return !changeOwner.isEmpty() && changeOwner != client && clients.connected(changeOwner);
    }
};

} // namespace lumvex::helper
