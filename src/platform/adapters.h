#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace lumvex::platform {

// The machine's network adapters and its IPv4 neighbour (ARP) table.
//
// Contract:
// - listAdapters() gives the interfaces in the order the system lists them (ascending
//   interface index on Linux), loopback excluded. `name` is the interface name; it stands
//   for the adapter identifier wherever one is needed (DNS settings, journal).
// - `gateways` are the distinct next hops of the IPv4 routes through the adapter, the
//   default route's first, then in table order; an adapter without any has none (never
//   "0.0.0.0").
// - `hardwareAddress` is empty for interfaces without one (a TUN or PPP device).
// - readNeighbours() lists every IPv4 neighbour entry; entries the system could not
//   resolve have type Invalid.
// Both return std::nullopt when the system cannot be asked.
struct AdapterInfo
{
    QString name;
    quint32 index = 0;
    QByteArray hardwareAddress;
    QStringList ipv4Addresses; // dotted
    QStringList gateways;      // dotted
};

enum class NeighbourType { Other = 1, Invalid = 2, Dynamic = 3, Static = 4 };

struct NeighbourEntry
{
    quint32 ifIndex = 0;
    quint32 address = 0; // numeric, as in ipv4.h
    QByteArray hardwareAddress;
    NeighbourType type = NeighbourType::Dynamic;
};

class Adapters
{
public:
    virtual ~Adapters() = default;
    virtual std::optional<QList<AdapterInfo>> listAdapters() = 0;
    virtual std::optional<QList<NeighbourEntry>> readNeighbours() = 0;
};

// Two upper-case hexadecimal digits per byte joined by "-"; six zero bytes for an empty
// address ("00-00-00-00-00-00").
QString FormatHardwareAddress(const QByteArray& address);

} // namespace lumvex::platform
