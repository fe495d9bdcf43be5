#pragma once

#include "platform/adapters.h"
#include "platform/routetable.h"

#include <QList>
#include <QPair>

namespace lumvex::platform {

// An in-memory routing table with its adapters, behaving like the Linux one: creating a
// route checks the interface, the mask, that the gateway sits in one of the interface's
// subnets, and refuses only an exact duplicate (same destination, mask, policy, metric,
// next hop and interface); deleting follows MatchesDeletion. Adapters' gateways are derived from
// the routes.
//
// The default machine has one adapter "eth0" (index 2, 192.168.1.100/24), its subnet
// route, a default route through 192.168.1.1 (metric 100) with that gateway in the
// neighbour table, and an IPv6 default route through fe80::1.
class SimNetwork final : public RouteTable, public Adapters
{
public:
    struct Interface
    {
        QString name;
        quint32 index = 0;
        QByteArray hardwareAddress;
        QList<QPair<quint32, int>> ipv4; // address, prefix length
    };

    static constexpr quint32 kDefaultIfIndex = 2;
    static constexpr quint32 kDefaultMetric = 100;

    SimNetwork();             // the default machine
    static SimNetwork bare(); // no interfaces, no routes

    // Set-up, as the system would do it. addInterface also adds the subnet routes of its
    // addresses (type direct, protocol local); removeInterface drops its routes too.
    void addInterface(const Interface& iface, quint32 metric = 0);
    void removeInterface(quint32 index);
    void insertRow(const RouteRow& row); // no checks
    void addNeighbour(const NeighbourEntry& entry);
    void insertIpv6Route(const Ipv6Route& route);
    void setReadable(bool readable) { m_readable = readable; }

    QList<RouteRow> rows() const;
    QList<Ipv6Route> ipv6Routes() const { return m_ipv6; }
    QList<Interface> interfaces() const { return m_interfaces; }
    // Every deletion request as it was passed, in order.
    const QList<RouteRow>& deleteRequests() const { return m_deleteRequests; }
    const QList<RouteRow>& createRequests() const { return m_createRequests; }

    // RouteTable
    std::optional<QList<RouteRow>> readRows() override;
    RouteStatus createRow(const RouteRow& row) override;
    RouteStatus deleteRow(const RouteRow& row) override;
    RouteStatus restoreRow(const RouteRow& row) override;
    std::optional<QList<Ipv6Route>> readIpv6DefaultRoutes() override;
    RouteStatus deleteIpv6Route(const Ipv6Route& route) override;
    RouteStatus restoreIpv6Route(const Ipv6Route& route) override;

    // Adapters
    std::optional<QList<AdapterInfo>> listAdapters() override;
    std::optional<QList<NeighbourEntry>> readNeighbours() override;

private:
    struct Bare
    {
    };
    explicit SimNetwork(Bare) {}
    const Interface* findInterface(quint32 index) const;
    bool isOwnAddress(const Interface& iface, quint32 address) const;

    QList<Interface> m_interfaces;
    QList<RouteRow> m_rows;
    QList<NeighbourEntry> m_neighbours;
    QList<Ipv6Route> m_ipv6;
    QList<RouteRow> m_deleteRequests;
    QList<RouteRow> m_createRequests;
    bool m_readable = true;
};

} // namespace lumvex::platform
