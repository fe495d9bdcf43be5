#pragma once

#include "platform/adapters.h"

namespace lumvex::platform {

class RouteTable;

// Interfaces, addresses and neighbours of the calling thread's network namespace over
// rtnetlink; the gateways come from the IPv4 rows of `routes`.
class LinuxAdapters final : public Adapters
{
public:
    explicit LinuxAdapters(RouteTable& routes) : m_routes(routes) {}

    std::optional<QList<AdapterInfo>> listAdapters() override;
    std::optional<QList<NeighbourEntry>> readNeighbours() override;

private:
    RouteTable& m_routes;
};

} // namespace lumvex::platform
