#pragma once

#include "platform/dnsconfig.h"
#include "platform/linux/resolvedbus.h"

#include <QHash>
#include <QStringList>
#include <functional>

namespace lumvex::platform {

// DNS through systemd-resolved, per link, over its bus API, the way resolved asks a VPN to
// configure its link:
// - writing static servers on the tunnel's link sets, in this order, the routing-only
//   domain "~." (every name goes to this link), the servers, the default-route flag and
//   DNS-over-TLS off, so that no name is asked of another link's servers while it is in
//   place;
// - on any other link (the local network's) only the servers are set: its domains and
//   flag stay as they are, so that it never competes with the tunnel for names (resolved
//   asks every link with the longest matching domain at once, and a local link's lookups
//   leave by that link, outside the tunnel). They serve only when no tunnel takes the
//   names;
// - clearing reverts the link and puts back what the link had before this program's first
//   change (servers, domains, default-route flag, DNS-over-TLS mode) where the revert did
//   not bring it back by itself (settings that another program set over the bus);
// - a record (saveState) holds those settings; restoreState does the same as clearing,
//   for a link that still exists.
// Which link is a tunnel is asked of `isTunnel` (by default: a point-to-point link, as
// the dialled PPP interface is).
class ResolvedDns final : public DnsConfig
{
public:
    using TunnelTest = std::function<bool(const QString& link)>;

    explicit ResolvedDns(QDBusConnection bus, TunnelTest isTunnel = IsPointToPointLink);

    // Whether the interface of this name (in this network namespace) is point-to-point.
    static bool IsPointToPointLink(const QString& link);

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
    TunnelTest m_isTunnel;
    QHash<QString, ResolvedLinkSettings> m_previous; // before this program's change
    QHash<QString, QStringList> m_overrides;         // servers this program set
};

} // namespace lumvex::platform
