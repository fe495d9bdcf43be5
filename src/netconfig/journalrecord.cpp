#include "netconfig/journalrecord.h"

#include "netconfig/journalformat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace lumvex {

using platform::Ipv6Route;
using platform::RouteRow;

using journalformat::base64Field;
using journalformat::ipv6FromJson;
using journalformat::ipv6ToJson;
using journalformat::key;
using journalformat::rowFromJson;
using journalformat::rowToJson;

namespace {

const QString kFormat = QStringLiteral("lumvex-network-journal");
constexpr int kVersion = 1;

template <typename T, typename Parse>
bool loadArray(const QJsonObject& root, const char* name, QList<T>* out, Parse parse)
{
    const QJsonValue v = root.value(key(name));
    if (!v.isArray())
        return false;
    for (const QJsonValue& item : v.toArray()) {
        auto parsed = parse(item);
        if (!parsed)
            return false;
        out->append(*parsed);
    }
    return true;
}

} // namespace

bool JournalRecord::isEmpty() const
{
    return added.isEmpty() && removed.isEmpty() && removedIpv6.isEmpty() && dns.isEmpty() &&
           !lockFirewall;
}

void JournalRecord::clear()
{
    added.clear();
    removed.clear();
    removedIpv6.clear();
    dns.clear();
    lockFirewall = false;
}

std::optional<JournalRecord> JournalRecord::parse(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject root = doc.object();
    if (root.value(key("format")).toString() != kFormat ||
        root.value(key("version")).toInt() != kVersion)
        return std::nullopt;
    JournalRecord record;
    const bool ok =
        loadArray(root, "addedRoutes", &record.added, rowFromJson) &&
        loadArray(root, "removedRoutes", &record.removed, rowFromJson) &&
        loadArray(root, "removedIpv6Routes", &record.removedIpv6, ipv6FromJson) &&
        loadArray(root, "dns", &record.dns, [](const QJsonValue& v) -> std::optional<DnsState> {
            const QJsonObject o = v.toObject();
            const auto state = base64Field(o, "state");
            if (!v.isObject() || !o.value(key("adapter")).isString() || !state)
                return std::nullopt;
            return DnsState{o.value(key("adapter")).toString(), *state};
        });
    if (!ok)
        return std::nullopt;
    // Absent in records written before the packet filter existed.
    const QJsonValue firewall = root.value(key("lockFirewall"));
    if (!firewall.isUndefined() && !firewall.isBool())
        return std::nullopt;
    record.lockFirewall = firewall.toBool(false);
    return record;
}

QByteArray JournalRecord::serialize() const
{
    QJsonObject root;
    root[key("format")] = kFormat;
    root[key("version")] = kVersion;
    QJsonArray addedJson, removedJson, removedIpv6Json, dnsJson;
    for (const RouteRow& r : added)
        addedJson.append(rowToJson(r));
    for (const RouteRow& r : removed)
        removedJson.append(rowToJson(r));
    for (const Ipv6Route& r : removedIpv6)
        removedIpv6Json.append(ipv6ToJson(r));
    for (const DnsState& d : dns) {
        QJsonObject o;
        o[key("adapter")] = d.adapter;
        o[key("state")] = QString::fromLatin1(d.state.toBase64());
        dnsJson.append(o);
    }
    root[key("addedRoutes")] = addedJson;
    root[key("removedRoutes")] = removedJson;
    root[key("removedIpv6Routes")] = removedIpv6Json;
    root[key("dns")] = dnsJson;
    root[key("lockFirewall")] = lockFirewall;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace lumvex
