#pragma once

#include "platform/dnsconfig.h"
#include "platform/linux/resolveddns.h"
#include "platform/linux/resolverfile.h"

namespace lumvex::platform {

// The machine's DNS: systemd-resolved when it runs, otherwise the resolver file. Records
// of either backend are restored by the backend that made them.
class LinuxDnsConfig final : public DnsConfig
{
public:
    enum class Backend { Detect, ResolverFile };

    explicit LinuxDnsConfig(Backend backend = Backend::Detect,
                            const QString& resolverFile = ResolverFileDns::kDefaultPath);

    bool usesResolved() const { return m_useResolved; }

    std::optional<QString> staticServers(const QString& adapter) override;
    std::optional<QString> learnedServers(const QString& adapter) override;
    bool writeStaticServers(const QString& adapter, const QString& servers) override;
    bool clearStaticServers(const QString& adapter) override;
    QByteArray saveState(const QString& adapter) override;
    bool restoreState(const QByteArray& state) override;

private:
    DnsConfig& active();

    bool m_useResolved = false;
    ResolverFileDns m_file;
    ResolvedDns m_resolved;
};

} // namespace lumvex::platform
