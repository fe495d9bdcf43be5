#pragma once

#include "platform/routetable.h"

#include <QMutex>

namespace lumvex::helper {

// A route table for another thread than the service's: each call holds `lock` while it
// runs. The service holds the same lock around everything it does with the journal and
// the journaled configuration, so a dial's tunnel routes and a client's own changes reach
// the journal one whole call after the other.
class LockedRouteTable final : public platform::RouteTable
{
public:
    LockedRouteTable(platform::RouteTable& table, QMutex& lock) : m_table(table), m_lock(lock) {}

    std::optional<QList<platform::RouteRow>> readRows() override;
    platform::RouteStatus createRow(const platform::RouteRow& row) override;
    platform::RouteStatus deleteRow(const platform::RouteRow& row) override;
    platform::RouteStatus restoreRow(const platform::RouteRow& row) override;
    std::optional<QList<platform::Ipv6Route>> readIpv6DefaultRoutes() override;
    platform::RouteStatus deleteIpv6Route(const platform::Ipv6Route& route) override;
    platform::RouteStatus restoreIpv6Route(const platform::Ipv6Route& route) override;

private:
    platform::RouteTable& m_table;
    QMutex& m_lock;
};

} // namespace lumvex::helper
