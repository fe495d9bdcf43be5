#pragma once

#include "platform/dnsconfig.h"

#include <QHash>
#include <QStringList>

namespace lumvex::platform {

// DNS through systemd-resolved, per link, by its command-line client. Writing static
// servers sets the link's servers; clearing reverts the link and sets back the servers
// it had before this program's first change.
class ResolvedDns final : public DnsConfig
{
public:
    // Whether systemd-resolved runs and its client is installed.
    static bool Available();

    std::optional<QString> staticServers(const QString& adapter) override;
    std::optional<QString> learnedServers(const QString& adapter) override;
    bool writeStaticServers(const QString& adapter, const QString& servers) override;
    bool clearStaticServers(const QString& adapter) override;
    QByteArray saveState(const QString& adapter) override;
    bool restoreState(const QByteArray& state) override;

private:
    std::optional<QStringList> linkServers(const QString& link);
    bool setBack(const QString& link, const QStringList& previous);

    QHash<QString, QStringList> m_previous;  // servers before this program's change
    QHash<QString, QStringList> m_overrides; // servers this program set
};

} // namespace lumvex::platform
