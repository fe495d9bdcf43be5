#pragma once

#include "platform/dnsconfig.h"

#include <QHash>
#include <QStringList>

namespace lumvex::platform {

// DNS settings per adapter in memory. The default machine's "eth0" has learned the
// server 192.168.1.1 and no static servers.
class SimDnsConfig final : public DnsConfig
{
public:
    struct Adapter
    {
        QString staticServers;  // joined by ","
        QString learnedServers; // joined by " "
    };

    SimDnsConfig();
    static SimDnsConfig bare();

    void setAdapter(const QString& name, const Adapter& settings) { m_adapters[name] = settings; }
    Adapter adapter(const QString& name) const { return m_adapters.value(name); }
    void setReadable(bool readable) { m_readable = readable; }
    // Every write as "adapter=servers" ("adapter=" for a clear), in order.
    const QStringList& writes() const { return m_writes; }

    std::optional<QString> staticServers(const QString& adapter) override;
    std::optional<QString> learnedServers(const QString& adapter) override;
    bool writeStaticServers(const QString& adapter, const QString& servers) override;
    bool clearStaticServers(const QString& adapter) override;
    QByteArray saveState(const QString& adapter) override;
    bool restoreState(const QByteArray& state) override;

private:
    struct Bare
    {
    };
    explicit SimDnsConfig(Bare) {}

    QHash<QString, Adapter> m_adapters;
    QStringList m_writes;
    bool m_readable = true;
};

} // namespace lumvex::platform
