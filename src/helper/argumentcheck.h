#pragma once

#include "platform/routetable.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <variant>

// The checks every argument of the network service passes before anything is done with
// it, written as if each caller were hostile. Pure functions: what they compare against
// (the machine's interfaces) comes in as a value. Each gives either the value in the form
// the service uses (addresses re-written from their parsed form, so no caller's text
// reaches a command line or a file) or the reason for the refusal.
namespace lumvex::helper {

inline constexpr int kMaxInterfaceNameLength = 15; // IFNAMSIZ - 1
inline constexpr int kMaxAddressTextLength = 45;   // INET6_ADDRSTRLEN - 1
inline constexpr uint kMaxIpv4PrefixLength = 32;
inline constexpr uint kMaxRouteType = platform::kRouteTypeIndirect;
inline constexpr uint kMaxRouteProtocol = 255;
inline constexpr uint kMaxRoutePolicy = 255;
inline constexpr int kMaxDnsServers = 8;

struct ArgumentError
{
    enum class Kind {
        Invalid,         // malformed or out of range
        NoSuchInterface, // well formed, but the machine has no such interface
    };
    Kind kind = Kind::Invalid;
    QString text; // "<argument>: <why>"
};

template <typename T> using Checked = std::variant<T, ArgumentError>;

// The machine's network interfaces when the call is checked, by index.
struct KnownInterfaces
{
    QHash<quint32, QString> namesByIndex;

    bool hasIndex(quint32 index) const { return namesByIndex.contains(index); }
    bool hasName(const QString& name) const;
};

// An IPv4 route as the service's route methods take it. An interface index of 0 stands
// for a route without interface (unreachable and similar), which can only be deleted.
struct RouteArguments
{
    QString destination;
    uint prefixLength = 0;
    QString nextHop;
    uint ifIndex = 0;
    uint policy = 0;
    uint type = 0;
    uint protocol = 0;
    uint metric = 0;
};

// An IPv6 default route (::/0); the next hop is empty for a route without a gateway.
struct Ipv6DefaultRouteArguments
{
    QString nextHop;
    uint ifIndex = 0;
    uint metric = 0;
};

// What the route is for: a route to make (created, or put back) needs an interface; only
// a deletion may name none.
enum class RouteUse { Make, Delete };

Checked<platform::RouteRow> CheckRoute(const RouteArguments& args,
                                       const KnownInterfaces& interfaces,
                                       RouteUse use = RouteUse::Delete);
Checked<platform::Ipv6Route> CheckIpv6DefaultRoute(const Ipv6DefaultRouteArguments& args,
                                                   const KnownInterfaces& interfaces);

// An interface name as Linux allows it (1..15 characters, no "/", ":" or blank, not "."
// or ".."), naming an interface the machine has or one of `alsoAccepted` (adapters whose
// earlier configuration the service still holds although they are gone).
Checked<QString> CheckAdapter(const QString& name, const KnownInterfaces& interfaces,
                              const QStringList& alsoAccepted = {});

// 1..kMaxDnsServers IPv4 or IPv6 addresses, nothing else.
Checked<QStringList> CheckDnsServers(const QStringList& servers);

// A caller's text as it may appear in an error text or the log: quoted, printable ASCII
// only (anything else as "?"), cut after kMaxAddressTextLength characters.
QString Quoted(const QString& text);

// The text form of a parsed IPv4 or IPv6 address; std::nullopt for anything else.
std::optional<QString> CanonicalAddress(const QString& text);

} // namespace lumvex::helper
