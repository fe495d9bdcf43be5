#pragma once

#include "platform/machinefacts.h"

#include <QHash>

namespace lumvex::platform {

// Fixed machine facts; names resolve from a small table (dotted addresses resolve to
// themselves), and GatewayMac follows the simulated routes and adapters.
class SimMachineFacts final : public MachineFacts
{
public:
    SimMachineFacts(RouteTable& routes, Adapters& adapters);

    void addHost(const QString& name, const QString& address) { m_hosts.insert(name, address); }

    std::optional<QString> ResolveIPv4(const QString& name) override;
    QString OsDisplayName() override { return QStringLiteral("Simulated Linux (64)"); }
    QString ComputerName() override { return QStringLiteral("DEMO-PC"); }
    QString GatewayMac() override;
    QString UserSid() override { return QStringLiteral("S-1-5-21-1001-1002-1003-1000"); }

private:
    RouteTable& m_routes;
    Adapters& m_adapters;
    QHash<QString, QString> m_hosts;
};

} // namespace lumvex::platform
