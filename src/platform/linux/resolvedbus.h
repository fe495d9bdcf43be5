#pragma once

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace lumvex::platform {

// One link's settings in systemd-resolved as its Link object shows them.
struct ResolvedLinkSettings
{
    struct Domain
    {
        QString name;
        bool routingOnly = false;
        bool operator==(const Domain&) const = default;
    };

    QStringList servers; // IPv4 and IPv6 addresses as text, in order
    QList<Domain> domains;
    bool defaultRoute = false;
    QString dnsOverTls; // "no", "yes", "opportunistic", or empty when the link has no mode

    bool operator==(const ResolvedLinkSettings&) const = default;
};

// The calls this program makes on systemd-resolved's bus API (org.freedesktop.resolve1),
// each by interface index and each waiting for resolved's answer (at most a few seconds).
// False or std::nullopt when resolved refused or did not answer; lastError() says why.
class ResolvedBus
{
public:
    explicit ResolvedBus(QDBusConnection bus);

    std::optional<ResolvedLinkSettings> link(int ifindex);
    bool setDomains(int ifindex, const QList<ResolvedLinkSettings::Domain>& domains);
    bool setServers(int ifindex, const QStringList& servers);
    bool setDefaultRoute(int ifindex, bool on);
    bool setDnsOverTls(int ifindex, const QString& mode);
    // Drops everything set on the link over the bus, so that the link's own configuration
    // applies again.
    bool revert(int ifindex);

    QString lastError() const { return m_lastError; }

private:
    std::optional<QList<QVariant>> call(const QString& method, const QList<QVariant>& arguments);

    QDBusConnection m_bus;
    QString m_lastError;
};

} // namespace lumvex::platform
