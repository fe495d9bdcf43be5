#include "netconfig/machinesnapshot.h"

#include "netconfig/journalformat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace lumvex {

using journalformat::base64Field;
using journalformat::key;
using platform::Ipv6Route;
using platform::RouteRow;
using platform::RouteStatus;

namespace {

const QString kFormat = QStringLiteral("lumvex-network-snapshot");
constexpr int kVersion = 1;

bool sameIpv6(const Ipv6Route& a, const Ipv6Route& b)
{
    return a.prefixLength == b.prefixLength && a.nextHop == b.nextHop && a.ifIndex == b.ifIndex &&
           a.metric == b.metric;
}

bool putBackOk(RouteStatus status)
{
    return status == RouteStatus::Ok || status == RouteStatus::Exists;
}

} // namespace

MachineSnapshot MachineSnapshot::Take(platform::RouteTable& routes, platform::DnsConfig& dns,
                                      const std::function<QString(quint32)>& adapterName)
{
    MachineSnapshot snapshot;
    if (const auto rows = routes.readRows())
        for (const RouteRow& r : *rows)
            if (r.destination == 0 && r.mask == 0)
                snapshot.defaultRoutes << r;
    if (const auto ipv6 = routes.readIpv6DefaultRoutes())
        snapshot.ipv6DefaultRoutes = *ipv6;
    if (!snapshot.defaultRoutes.isEmpty() && adapterName)
        snapshot.dnsAdapter = adapterName(snapshot.defaultRoutes.first().ifIndex);
    if (!snapshot.dnsAdapter.isEmpty())
        snapshot.dnsState = dns.saveState(snapshot.dnsAdapter);
    return snapshot;
}

QByteArray MachineSnapshot::serialize() const
{
    QJsonArray routes, ipv6;
    for (const RouteRow& r : defaultRoutes)
        routes.append(journalformat::rowToJson(r));
    for (const Ipv6Route& r : ipv6DefaultRoutes)
        ipv6.append(journalformat::ipv6ToJson(r));
    QJsonObject root;
    root[key("format")] = kFormat;
    root[key("version")] = kVersion;
    root[key("defaultRoutes")] = routes;
    root[key("ipv6DefaultRoutes")] = ipv6;
    root[key("dnsAdapter")] = dnsAdapter;
    root[key("dnsState")] = QString::fromLatin1(dnsState.toBase64());
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<MachineSnapshot> MachineSnapshot::parse(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject root = doc.object();
    if (root.value(key("format")).toString() != kFormat ||
        root.value(key("version")).toInt() != kVersion ||
        !root.value(key("defaultRoutes")).isArray() ||
        !root.value(key("ipv6DefaultRoutes")).isArray() ||
        !root.value(key("dnsAdapter")).isString())
        return std::nullopt;
    MachineSnapshot snapshot;
    for (const QJsonValue& v : root.value(key("defaultRoutes")).toArray()) {
        const auto row = journalformat::rowFromJson(v);
        if (!row)
            return std::nullopt;
        snapshot.defaultRoutes << *row;
    }
    for (const QJsonValue& v : root.value(key("ipv6DefaultRoutes")).toArray()) {
        const auto route = journalformat::ipv6FromJson(v);
        if (!route)
            return std::nullopt;
        snapshot.ipv6DefaultRoutes << *route;
    }
    const auto state = base64Field(root, "dnsState");
    if (!state)
        return std::nullopt;
    snapshot.dnsAdapter = root.value(key("dnsAdapter")).toString();
    snapshot.dnsState = *state;
    return snapshot;
}

QStringList MachineSnapshot::putBack(platform::RouteTable& routes, platform::DnsConfig& dns) const
{
    QStringList failures;
    const auto rows = routes.readRows();
    for (const RouteRow& r : defaultRoutes) {
        const bool present =
            rows && std::any_of(rows->begin(), rows->end(),
                                [&](const RouteRow& x) { return platform::SameRoute(x, r); });
        if (!present && !putBackOk(routes.restoreRow(r)))
            failures << QStringLiteral("restore ") + platform::DescribeRoute(r);
    }
    const auto ipv6 = routes.readIpv6DefaultRoutes();
    for (const Ipv6Route& r : ipv6DefaultRoutes) {
        const bool present =
            ipv6 && std::any_of(ipv6->begin(), ipv6->end(),
                                [&](const Ipv6Route& x) { return sameIpv6(x, r); });
        if (!present && !putBackOk(routes.restoreIpv6Route(r)))
            failures
                << QStringLiteral("restore ::/0 via %1 metric %2").arg(r.nextHop).arg(r.metric);
    }
    if (!dnsState.isEmpty() && !dns.restoreState(dnsState))
        failures << QStringLiteral("restore DNS of ") + dnsAdapter;
    return failures;
}

} // namespace lumvex
