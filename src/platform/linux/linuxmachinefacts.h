#pragma once

#include "platform/adapters.h"
#include "platform/machinefacts.h"
#include "platform/routetable.h"

namespace lumvex::platform {

// Machine facts of a Linux system: names through getaddrinfo, the product name from the
// OS release file, the host name, the gateway adapter's hardware address from the routes
// and adapters given, and a SID-form identity made from this program's own id of the
// machine (AppSpecificMachineId, never the machine id itself) and the invoking user's id.
class LinuxMachineFacts final : public MachineFacts
{
public:
    struct Files
    {
        QString osRelease = QStringLiteral("/etc/os-release");
        QString osReleaseFallback = QStringLiteral("/usr/lib/os-release");
        QString machineId = QStringLiteral("/etc/machine-id");
    };

    LinuxMachineFacts(RouteTable& routes, Adapters& adapters);
    LinuxMachineFacts(RouteTable& routes, Adapters& adapters, Files files);

    std::optional<QString> ResolveIPv4(const QString& name) override;
    QString OsDisplayName() override;
    QString ComputerName() override;
    QString GatewayMac() override;
    QString UserSid() override;

    // The product name of an OS release file: PRETTY_NAME, else NAME; empty when neither.
    static QString ProductName(const QByteArray& osRelease);
    // Whether a kernel machine name (uname -m) is a 64-bit architecture.
    static bool Is64BitMachine(const QByteArray& machine);

private:
    RouteTable& m_routes;
    Adapters& m_adapters;
    Files m_files;
};

} // namespace lumvex::platform
