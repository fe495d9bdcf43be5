#pragma once

#include "platform/dnsconfig.h"
#include "platform/linux/resolvedbus.h"

#include <QHash>
#include <QStringList>

namespace lumvex::platform {

// DNS through systemd-resolved, per link, over its bus API, the way resolved asks a VPN to
// configure its link:
// - writing static servers sets, in this order, the routing-only domain "~." (every name
//   goes to this link), the servers, the default-route flag and DNS-over-TLS off, so that
//   no name is asked of another link's servers while it is in place;
// - clearing reverts the link and puts back what the link had before this program's first
//   change (servers, domains, default-route flag, DNS-over-TLS mode) where the revert did
//   not bring it back by itself (settings that another program set over the bus);
// - a record (saveState) holds those settings; restoreState does the same as clearing,
//   for a link that still exists.
class ResolvedDns final : public DnsConfig
{
public:
    explicit ResolvedDns(QDBusConnection bus);

    std::optional<QString> staticServers(const QString& adapter) override;
    std::optional<QString> learnedServers(const QString& adapter) override;
    bool writeStaticServers(const QString& adapter, const QString& servers) override;
    bool clearStaticServers(const QString& adapter) override;
    QByteArray saveState(const QString& adapter) override;
    bool restoreState(const QByteArray& state) override;

    QString lastError() const { return m_bus.lastError(); }

    // The record of a link's settings, and back; std::nullopt for a record that is not
    // one of this backend's or holds anything but addresses, domain names and known modes.
    static QByteArray Record(const QString& adapter, const ResolvedLinkSettings& settings);
    static std::optional<std::pair<QString, ResolvedLinkSettings>>
    FromRecord(const QByteArray& state);

private:
    bool putBack(int ifindex, const ResolvedLinkSettings& previous);

    ResolvedBus m_bus;
    QHash<QString, ResolvedLinkSettings> m_previous; // before this program's change
    QHash<QString, QStringList> m_overrides;         // servers this program set
};

} // namespace lumvex::platform
