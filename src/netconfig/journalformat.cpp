#include "netconfig/journalformat.h"

#include "platform/ipv4.h"

namespace lumvex::journalformat {

using platform::Ipv6Route;
using platform::RouteRow;

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

QJsonObject rowToJson(const RouteRow& r)
{
    QJsonObject o;
    o[key("destination")] = platform::FormatDottedIPv4(r.destination);
    o[key("mask")] = platform::FormatDottedIPv4(r.mask);
    o[key("nextHop")] = platform::FormatDottedIPv4(r.nextHop);
    o[key("ifIndex")] = static_cast<qint64>(r.ifIndex);
    o[key("policy")] = static_cast<qint64>(r.policy);
    o[key("type")] = static_cast<qint64>(r.type);
    o[key("protocol")] = static_cast<qint64>(r.protocol);
    o[key("metric1")] = static_cast<qint64>(r.metric1);
    o[key("record")] = QString::fromLatin1(r.record.toBase64());
    return o;
}

std::optional<quint32> unsignedField(const QJsonObject& o, const char* name)
{
    const QJsonValue v = o.value(key(name));
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (d < 0 || d > 4294967295.0 || d != static_cast<double>(static_cast<qint64>(d)))
        return std::nullopt;
    return static_cast<quint32>(d);
}

std::optional<QByteArray> base64Field(const QJsonObject& o, const char* name)
{
    const QJsonValue v = o.value(key(name));
    if (!v.isString())
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(v.toString().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

std::optional<RouteRow> rowFromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto dest = platform::ParseDottedIPv4(o.value(key("destination")).toString());
    const auto mask = platform::ParseDottedIPv4(o.value(key("mask")).toString());
    const auto hop = platform::ParseDottedIPv4(o.value(key("nextHop")).toString());
    const auto ifIndex = unsignedField(o, "ifIndex");
    const auto policy = unsignedField(o, "policy");
    const auto type = unsignedField(o, "type");
    const auto protocol = unsignedField(o, "protocol");
    const auto metric = unsignedField(o, "metric1");
    const auto record = base64Field(o, "record");
    if (!dest || !mask || !hop || !ifIndex || !policy || !type || !protocol || !metric || !record)
        return std::nullopt;
    RouteRow r;
    r.destination = *dest;
    r.mask = *mask;
    r.nextHop = *hop;
    r.ifIndex = *ifIndex;
    r.policy = *policy;
    r.type = *type;
    r.protocol = *protocol;
    r.metric1 = *metric;
    r.record = *record;
    return r;
}

QJsonObject ipv6ToJson(const Ipv6Route& r)
{
    QJsonObject o;
    o[key("destination")] = r.destination;
    o[key("prefixLength")] = r.prefixLength;
    o[key("nextHop")] = r.nextHop;
    o[key("ifIndex")] = static_cast<qint64>(r.ifIndex);
    o[key("metric")] = static_cast<qint64>(r.metric);
    o[key("record")] = QString::fromLatin1(r.record.toBase64());
    return o;
}

std::optional<Ipv6Route> ipv6FromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto prefix = unsignedField(o, "prefixLength");
    const auto ifIndex = unsignedField(o, "ifIndex");
    const auto metric = unsignedField(o, "metric");
    const auto record = base64Field(o, "record");
    if (!o.value(key("destination")).isString() || !o.value(key("nextHop")).isString() || !prefix ||
        *prefix > 128 || !ifIndex || !metric || !record)
        return std::nullopt;
    return Ipv6Route{o.value(key("destination")).toString(),
                     static_cast<int>(*prefix),
                     o.value(key("nextHop")).toString(),
                     *ifIndex,
                     *metric,
                     *record};
}

} // namespace lumvex::journalformat
