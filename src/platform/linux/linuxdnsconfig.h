#pragma once

#include "platform/dnsconfig.h"
#include "platform/linux/resolveddns.h"
#include "platform/linux/resolverfile.h"

#include <QDBusConnection>

namespace lumvex::platform {

// The machine's DNS: systemd-resolved over `bus` when the resolver file is resolved's own
// (a link to its stub file or its list of servers), otherwise the resolver file itself.
// What the file is, not whether resolved runs, decides: a resolved that runs beside a
// resolver file a network manager writes is not what programs ask. Records of either
// backend are restored by the backend that made them.
class LinuxDnsConfig final : public DnsConfig
{
public:
    enum class Backend { Detect, ResolverFile };

    explicit LinuxDnsConfig(Backend backend = Backend::Detect,
                            const QString& resolverFile = ResolverFileDns::kDefaultPath,
                            QDBusConnection bus = QDBusConnection(QString()),
                            ResolvedDns::TunnelTest isTunnel = ResolvedDns::IsPointToPointLink);

    bool usesResolved() const { return m_useResolved; }

    // Whether the file at path is a symbolic link to one of resolved's resolver files.
    static bool IsResolvedLink(const QString& path);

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
