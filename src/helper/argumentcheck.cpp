#include "helper/argumentcheck.h"

#include "platform/ipv4.h"

#include <arpa/inet.h>

namespace lumvex::helper {

namespace {

using platform::RouteRow;

ArgumentError invalid(const char* argument, const QString& why)
{
    return {ArgumentError::Kind::Invalid,
            QString::fromLatin1(argument) + QStringLiteral(": ") + why};
}

ArgumentError noInterface(const char* argument, const QString& what)
{
    return {ArgumentError::Kind::NoSuchInterface,
            QString::fromLatin1(argument) + QStringLiteral(": no interface ") + what};
}

// The array size is deduced from the caller's buffer and must fit the family, because inet_pton
// writes 4 bytes for AF_INET and 16 for AF_INET6 without being told the size.
template <std::size_t N> bool parses(int family, const QString& text, unsigned char (&buffer)[N])
{
    if (text.isEmpty() || text.size() > kMaxAddressTextLength)
        return false;
    // Has to come before toLatin1(), which would replace characters it cannot represent and so
    // hand inet_pton a different text from the one received.
    for (const QChar c : text)
        if (c.unicode() > 0x7f)
            return false;
    // inet_pton gives 0 for malformed text and -1 for an unsupported family, so the result is
    // compared with 1 and not merely tested for non-zero.
    return inet_pton(family, text.toLatin1().constData(), buffer) == 1;
}

std::optional<QString> canonicalIpv6(const QString& text)
{
    unsigned char buffer[16];
    if (!parses(AF_INET6, text, buffer))
        return std::nullopt;
    char out[INET6_ADDRSTRLEN];
    if (!inet_ntop(AF_INET6, buffer, out, sizeof out))
        return std::nullopt;
    // Different spellings of one address come out alike: "2001:DB8:0:0:0:0:0:1" becomes
    // "2001:db8::1".
    return QString::fromLatin1(out);
}

std::optional<quint32> ipv4(const QString& text)
{
    unsigned char buffer[4];
    if (!parses(AF_INET, text, buffer))
        return std::nullopt;
    // inet_pton serves as the strict filter here, refusing short forms such as "10.1"; its bytes
    // are dropped and the number comes from the platform parser.
    return platform::ParseDottedIPv4(text);
}

std::optional<ArgumentError> checkIndex(const char* argument, uint index,
                                        const KnownInterfaces& interfaces)
{
    // Index 0 means a route without interface, so it passes without a lookup.
    if (index != 0 && !interfaces.hasIndex(index))
        return noInterface(argument, QString::number(index));
    return std::nullopt;
}

} // namespace

QString Quoted(const QString& text)
{
    QString out;
    // Works on UTF-16 units, so a character outside the basic plane turns into two question marks.
    // A text of 46 units keeps its first 45 and gains "..." inside the quotes.
    for (const QChar c : text.left(kMaxAddressTextLength)) {
        const ushort u = c.unicode();
        out += (u >= 0x20 && u < 0x7f) ? c : QLatin1Char('?');
    }
    if (text.size() > kMaxAddressTextLength)
        out += QStringLiteral("...");
    return QLatin1Char('"') + out + QLatin1Char('"');
}

bool KnownInterfaces::hasName(const QString& name) const
{
    for (const QString& known : namesByIndex)
        if (known == name)
            return true;
    return false;
}

std::optional<QString> CanonicalAddress(const QString& text)
{
    if (const auto v4 = ipv4(text))
        return platform::FormatDottedIPv4(*v4);
    return canonicalIpv6(text);
}

Checked<RouteRow> CheckRoute(const RouteArguments& args, const KnownInterfaces& interfaces,
                             RouteUse use)
{
    const auto destination = ipv4(args.destination);
    if (!destination)
        return invalid("destination",
                       Quoted(args.destination) + QStringLiteral(" is not an IPv4 address"));
    if (args.prefixLength > kMaxIpv4PrefixLength)
        return invalid("prefixLength",
                       QString::number(args.prefixLength) + QStringLiteral(" is not in 0..32"));
    const quint32 mask = platform::MaskOfPrefixLength(int(args.prefixLength));
    if ((*destination & ~mask) != 0)
        return invalid("destination", QStringLiteral("has bits outside its prefix"));
    const auto nextHop = ipv4(args.nextHop);
    if (!nextHop)
        return invalid("nextHop", Quoted(args.nextHop) + QStringLiteral(" is not an IPv4 address"));
    if (args.policy > kMaxRoutePolicy)
        return invalid("policy",
                       QString::number(args.policy) + QStringLiteral(" is not in 0..255"));
    if (args.type > kMaxRouteType)
        return invalid("type", QString::number(args.type) + QStringLiteral(" is not in 0..4"));
    if (args.protocol > kMaxRouteProtocol)
        return invalid("protocol",
                       QString::number(args.protocol) + QStringLiteral(" is not in 0..255"));
    if (use == RouteUse::Make && args.ifIndex == 0)
        return invalid("ifIndex", QStringLiteral("0: a route is made on an interface"));
    if (const auto error = checkIndex("ifIndex", args.ifIndex, interfaces))
        return *error;
    RouteRow row;
    row.destination = *destination;
    row.mask = mask;
    row.nextHop = *nextHop;
    row.ifIndex = args.ifIndex;
    row.policy = args.policy;
    row.type = args.type;
    row.protocol = args.protocol;
    row.metric1 = args.metric;
    return row;
}

Checked<platform::Ipv6Route> CheckIpv6DefaultRoute(const Ipv6DefaultRouteArguments& args,
                                                   const KnownInterfaces& interfaces)
{
    platform::Ipv6Route route;
    route.destination = QStringLiteral("::");
    route.prefixLength = 0;
    // An empty next hop is a valid route without a gateway and leaves route.nextHop at its
    // default; an IPv4 address is refused here.
    if (!args.nextHop.isEmpty()) {
        const auto hop = canonicalIpv6(args.nextHop);
        if (!hop)
            return invalid("nextHop",
                           Quoted(args.nextHop) + QStringLiteral(" is not an IPv6 address"));
        route.nextHop = *hop;
    }
    if (const auto error = checkIndex("ifIndex", args.ifIndex, interfaces))
        return *error;
    route.ifIndex = args.ifIndex;
    route.metric = args.metric;
    return route;
}

Checked<QString> CheckAdapter(const QString& name, const KnownInterfaces& interfaces,
                              const QStringList& alsoAccepted)
{
    if (name.isEmpty() || name.size() > kMaxInterfaceNameLength || name == QLatin1String(".") ||
        name == QLatin1String(".."))
        return invalid("adapter", Quoted(name) + QStringLiteral(" is not an interface name"));
    // The form is checked before the lookup, so a malformed name is reported as Invalid and not as
    // a missing interface, and alsoAccepted can waive the existence check but not this one.
    for (const QChar c : name) {
        const ushort u = c.unicode();
        if (u <= 0x20 || u >= 0x7f || c == QLatin1Char('/') || c == QLatin1Char(':'))
            return invalid("adapter", Quoted(name) + QStringLiteral(" is not an interface name"));
    }
    if (!interfaces.hasName(name) && !alsoAccepted.contains(name))
        return noInterface("adapter", Quoted(name));
    return name;
}

Checked<QStringList> CheckDnsServers(const QStringList& servers)
{
    if (servers.isEmpty() || servers.size() > kMaxDnsServers)
        return invalid(
            "servers",
            QStringLiteral("%1 servers is not 1..%2").arg(servers.size()).arg(kMaxDnsServers));
    QStringList out;
    // One bad entry refuses the whole list. The order is kept, and duplicates are not removed.
    for (const QString& server : servers) {
        const auto address = CanonicalAddress(server);
        if (!address)
            return invalid("servers", Quoted(server) + QStringLiteral(" is not an IP address"));
        out << *address;
    }
    return out;
}

} // namespace lumvex::helper
