#pragma once

#include "platform/dnsconfig.h"
#include "platform/routetable.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace lumvex {

// The machine's network as it was before this program's first change: its default routes,
// IPv4 and IPv6, as read (with what the platform needs to put each back exactly), and the
// DNS state of the adapter of its first IPv4 default route. The journal writes it beside
// itself at the first change and removes it with itself; when the journal is found
// damaged, this simpler record is what is put back.
struct MachineSnapshot
{
    QList<platform::RouteRow> defaultRoutes;
    QList<platform::Ipv6Route> ipv6DefaultRoutes;
    QString dnsAdapter;
    QByteArray dnsState;

    // Reads it from the configuration; `adapterName` names an interface index (empty when
    // unknown). Parts that cannot be read stay empty.
    static MachineSnapshot Take(platform::RouteTable& routes, platform::DnsConfig& dns,
                                const std::function<QString(quint32)>& adapterName);

    QByteArray serialize() const;
    // std::nullopt for bytes that are not a snapshot.
    static std::optional<MachineSnapshot> parse(const QByteArray& bytes);

    // Every default route of the snapshot that the table lacks comes back as it was read,
    // then the DNS state. One line per part that could not be put back.
    QStringList putBack(platform::RouteTable& routes, platform::DnsConfig& dns) const;
};

} // namespace lumvex
