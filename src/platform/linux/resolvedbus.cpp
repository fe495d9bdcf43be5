/*
 * Makes blocking D-Bus calls to systemd-resolved and converts between its wire types and
 * ResolvedLinkSettings. The setters, revert and the GetLink lookup go through call, which turns an
 * error reply into an empty optional and keeps its text in m_lastError; link then sends a second
 * message to the object path it was given. The constructor registers the struct types, which has
 * to happen before a list of them can be sent or read. A success does not clear m_lastError, so it
 * has meaning only right after a failure.
 */
#include "platform/linux/resolvedbus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <arpa/inet.h>
#include <sys/socket.h>

namespace lumvex::platform::resolvedbus_impl {

// One entry of an a(iay) list: address family and the address's bytes.
struct Address
{
    // AF_INET or AF_INET6, sent as the plain number.
    qint32 family = 0;
    // Network byte order, 4 bytes for IPv4 and 16 for IPv6.
    QByteArray bytes;
};

} // namespace lumvex::platform::resolvedbus_impl

// The macro has to stand at global scope and name the type from there, which is why Address lives
// in a named namespace and not in the anonymous one below.
Q_DECLARE_METATYPE(lumvex::platform::resolvedbus_impl::Address)
Q_DECLARE_METATYPE(lumvex::platform::ResolvedLinkSettings::Domain)

namespace lumvex::platform::resolvedbus_impl {

// Qt works out the D-Bus signature by running this operator on a default value, so the order and
// types of the fields are the wire format (iay). It sits in Address's own namespace, where lookup
// by argument type finds it from Qt's templates.
QDBusArgument& operator<<(QDBusArgument& argument, const Address& address)
{
    argument.beginStructure();
    argument << address.family << address.bytes;
    argument.endStructure();
    return argument;
}

// Must read the fields in the order the writer above puts them.
const QDBusArgument& operator>>(const QDBusArgument& argument, Address& address)
{
    argument.beginStructure();
    argument >> address.family >> address.bytes;
    argument.endStructure();
    return argument;
}

} // namespace lumvex::platform::resolvedbus_impl

namespace lumvex::platform {

using resolvedbus_impl::Address;

// Gives the signature (sb): the name, then whether the domain only routes.
QDBusArgument& operator<<(QDBusArgument& argument, const ResolvedLinkSettings::Domain& domain)
{
    argument.beginStructure();
    argument << domain.name << domain.routingOnly;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ResolvedLinkSettings::Domain& domain)
{
    argument.beginStructure();
    argument >> domain.name >> domain.routingOnly;
    argument.endStructure();
    return argument;
}

namespace {

const QString kService = QStringLiteral("org.freedesktop.resolve1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/resolve1");
const QString kManager = QStringLiteral("org.freedesktop.resolve1.Manager");
const QString kLink = QStringLiteral("org.freedesktop.resolve1.Link");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// The limit holds for one message; link sends two and can therefore wait up to 10 seconds.
constexpr int kCallTimeoutMs = 5000;
constexpr int kIpv4Bytes = 4;
constexpr int kIpv6Bytes = 16;

void registerTypes()
{
    // A static local is initialised once even with several threads, so further ResolvedBus objects
    // register nothing again. The lists need an entry of their own besides their element types.
    static const bool registered = [] {
        qDBusRegisterMetaType<Address>();
        qDBusRegisterMetaType<QList<Address>>();
        qDBusRegisterMetaType<ResolvedLinkSettings::Domain>();
        qDBusRegisterMetaType<QList<ResolvedLinkSettings::Domain>>();
        return true;
    }();
    Q_UNUSED(registered);
}

std::optional<Address> toAddress(const QString& text)
{
    // Plain numeric forms only (no scope suffix): what a resolver's server list holds.
    const QByteArray ascii = text.trimmed().toLatin1();
    QByteArray bytes(kIpv6Bytes, '\0');
    if (inet_pton(AF_INET, ascii.constData(), bytes.data()) == 1)
        return Address{AF_INET, bytes.left(kIpv4Bytes)};
    if (inet_pton(AF_INET6, ascii.constData(), bytes.data()) == 1)
        return Address{AF_INET6, bytes};
    return std::nullopt;
}

std::optional<QString> fromAddress(const Address& address)
{
    // inet_ntop reads 4 or 16 bytes according to the family without knowing the array's size, so
    // the length must fit the family first.
    const bool v4 = address.family == AF_INET && address.bytes.size() == kIpv4Bytes;
    const bool v6 = address.family == AF_INET6 && address.bytes.size() == kIpv6Bytes;
    if (!v4 && !v6)
        return std::nullopt;
    char text[INET6_ADDRSTRLEN] = {};
    if (inet_ntop(address.family, address.bytes.constData(), text, sizeof text) == nullptr)
        return std::nullopt;
    return QString::fromLatin1(text);
}

template <typename T> bool demarshal(const QVariant& value, T* out)
{
    // QtDBus delivers structs and their arrays as a QDBusArgument still to be unpacked. A property
    // missing from the map is an invalid QVariant and ends here as well.
    if (!value.canConvert<QDBusArgument>())
        return false;
    value.value<QDBusArgument>() >> *out;
    return true;
}

} // namespace

ResolvedBus::ResolvedBus(QDBusConnection bus) : m_bus(std::move(bus))
{
    registerTypes();
}

std::optional<QList<QVariant>> ResolvedBus::call(const QString& method,
                                                 const QList<QVariant>& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kManagerPath, kManager, method);
    message.setArguments(arguments);
    const QDBusMessage reply = m_bus.call(message, QDBus::Block, kCallTimeoutMs);
    // Anything but a reply counts as failure, including the error QtDBus produces itself when the
    // time runs out.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        m_lastError = method + QStringLiteral(": ") + reply.errorName() + QStringLiteral(" ") +
                      reply.errorMessage();
        return std::nullopt;
    }
    return reply.arguments();
}

std::optional<ResolvedLinkSettings> ResolvedBus::link(int ifindex)
{
    const auto path = call(QStringLiteral("GetLink"), {qint32(ifindex)});
    if (!path || path->isEmpty())
        return std::nullopt;
    // The properties belong to the link's own object, so this message cannot go through call,
    // which addresses the manager. GetAll fetches them in one round trip.
    QDBusMessage message =
        QDBusMessage::createMethodCall(kService, path->first().value<QDBusObjectPath>().path(),
                                       kProperties, QStringLiteral("GetAll"));
    message.setArguments({kLink});
    const QDBusMessage reply = m_bus.call(message, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        m_lastError = QStringLiteral("link properties: ") + reply.errorMessage();
        return std::nullopt;
    }
    QVariantMap properties;
    if (!demarshal(reply.arguments().first(), &properties))
        return std::nullopt;
    ResolvedLinkSettings settings;
    QList<Address> servers;
    // A missing list is a failure and not an empty one, since a caller that saves these settings
    // would otherwise later restore a state the link never had.
    if (!demarshal(properties.value(QStringLiteral("DNS")), &servers) ||
        !demarshal(properties.value(QStringLiteral("Domains")), &settings.domains)) {
        m_lastError = QStringLiteral("link properties of an unknown shape");
        return std::nullopt;
    }
    // Entries whose family and length do not fit are left out, and the others keep their order.
    for (const Address& a : servers)
        if (const auto text = fromAddress(a))
            settings.servers << *text;
    settings.defaultRoute = properties.value(QStringLiteral("DefaultRoute")).toBool();
    settings.dnsOverTls = properties.value(QStringLiteral("DNSOverTLS")).toString();
    return settings;
}

bool ResolvedBus::setDomains(int ifindex, const QList<ResolvedLinkSettings::Domain>& domains)
{
    // fromValue keeps the list's own type, from which QtDBus finds the registered signature a(sb).
    return call(QStringLiteral("SetLinkDomains"), {qint32(ifindex), QVariant::fromValue(domains)})
        .has_value();
}

bool ResolvedBus::setServers(int ifindex, const QStringList& servers)
{
    // The whole list is converted before anything is sent, so one bad entry leaves the link's
    // servers as they were.
    QList<Address> list;
    for (const QString& s : servers) {
        const auto address = toAddress(s);
        if (!address) {
            m_lastError = QStringLiteral("not an address: ") + s;
            return false;
        }
        list << *address;
    }
    return call(QStringLiteral("SetLinkDNS"), {qint32(ifindex), QVariant::fromValue(list)})
        .has_value();
}

bool ResolvedBus::setDefaultRoute(int ifindex, bool on)
{
    return call(QStringLiteral("SetLinkDefaultRoute"), {qint32(ifindex), on}).has_value();
}

bool ResolvedBus::setDnsOverTls(int ifindex, const QString& mode)
{
    return call(QStringLiteral("SetLinkDNSOverTLS"), {qint32(ifindex), mode}).has_value();
}

bool ResolvedBus::revert(int ifindex)
{
    return call(QStringLiteral("RevertLink"), {qint32(ifindex)}).has_value();
}

} // namespace lumvex::platform
