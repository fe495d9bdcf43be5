// The network service's argument checks, fed what a hostile caller may put in a message
// (any text without NUL, which the bus refuses, and any number). An accepted argument
// comes out in the service's own form: addresses re-written from their parsed value, so
// the result holds nothing of the caller's text but digits, letters a-f, "." and ":", and
// checking that form again accepts it unchanged. A refused one is refused with an error
// text of printable ASCII that names the argument, and as a missing interface only when
// it is well formed.
//
// Behind the checks, every accepted route goes to the real route code, against the kernel
// of a network namespace the target makes at its start with the machine's interfaces
// (veth pairs at the same indices): whatever passes the checks must never end the process
// (libnl asserts on some requests). Without the right to make a namespace (not root),
// only the checks run.
#include "fuzzsupport.h"
#include "helper/argumentcheck.h"
#include "platform/ipv4.h"
#include "platform/linux/linuxroutetable.h"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sched.h>
#include <string>
#include <unistd.h>

using namespace lumvex;
using namespace lumvex::helper;

namespace {

constexpr int kMaxParts = kMaxDnsServers + 3;
// "<argument>: " + a quoted, shortened caller text + the reason.
constexpr qsizetype kMaxErrorLength = 160;

KnownInterfaces Machine()
{
    KnownInterfaces known;
    known.namesByIndex = {
        {1, QStringLiteral("lo")}, {2, QStringLiteral("eth0")}, {9, QStringLiteral("ppp0")}};
    return known;
}

constexpr quint32 kNewIndex = 42;

// The namespace behind the checks, made once; ready() is false where it cannot be.
class Kernel
{
public:
    static Kernel& instance()
    {
        static Kernel kernel;
        return kernel;
    }
    bool ready() const { return m_ready; }
    platform::LinuxRouteTable& table() { return m_table; }

private:
    Kernel()
    {
        if (::geteuid() != 0 || ::unshare(CLONE_NEWNET) != 0) {
            std::fputs("servicearguments: no network namespace; the checks only\n", stderr);
            return;
        }
        m_ready = true;
        for (const char* command :
             {"ip link set lo up", "ip link add eth0 index 2 type veth peer name eth0p index 3",
              "ip link set eth0p up", "ip link set eth0 up", "ip addr add 192.168.1.2/24 dev eth0",
              "ip link add ppp0 index 9 type veth peer name ppp0p index 10", "ip link set ppp0p up",
              "ip link set ppp0 up", "ip addr add 10.99.0.2/32 dev ppp0"})
            m_ready = m_ready && std::system((std::string(command) + " 2>/dev/null").c_str()) == 0;
        if (!m_ready)
            std::fputs("servicearguments: the namespace's interfaces failed; the checks only\n",
                       stderr);
    }

    platform::LinuxRouteTable m_table;
    bool m_ready = false;
};

// The route code the service runs for an accepted row; what it made, it deletes again.
void DriveRouteCode(const platform::RouteRow& row, bool made)
{
    Kernel& kernel = Kernel::instance();
    if (!kernel.ready())
        return;
    platform::RouteTable& table = kernel.table();
    platform::RouteRow request = row;
    request.type = 0;
    request.protocol = 0;
    if (made) {
        if (table.createRow(row) == platform::RouteStatus::Ok)
            FUZZ_CHECK(table.deleteRow(request) == platform::RouteStatus::Ok);
        // Put back with no record: as a creation.
        if (table.restoreRow(row) == platform::RouteStatus::Ok)
            FUZZ_CHECK(table.deleteRow(request) == platform::RouteStatus::Ok);
    } else {
        table.deleteRow(request);
    }
}
const QStringList kGoneAdapters{QStringLiteral("wlan-gone")};

uint Number(const QByteArray& text)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    return ok ? value : std::numeric_limits<uint>::max();
}

bool AddressCharacters(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || u == u'.' || u == u':'))
            return false;
    }
    return !text.isEmpty();
}

void CheckRefusal(const ArgumentError& error, std::initializer_list<const char*> arguments)
{
    FUZZ_CHECK(error.text.size() <= kMaxErrorLength);
    for (const QChar c : error.text)
        FUZZ_CHECK(c.unicode() >= 0x20 && c.unicode() < 0x7f);
    bool named = false;
    for (const char* argument : arguments)
        named = named || error.text.startsWith(QLatin1String(argument) + QLatin1String(": "));
    FUZZ_CHECK(named);
}

void Route(const QList<QString>& text, const QList<QByteArray>& raw)
{
    const KnownInterfaces machine = Machine();
    const RouteArguments args{text.value(0),        Number(raw.value(1)), text.value(2),
                              Number(raw.value(3)), Number(raw.value(4)), Number(raw.value(5)),
                              Number(raw.value(6)), Number(raw.value(7))};
    const auto checked = CheckRoute(args, machine);
    if (const auto* error = std::get_if<ArgumentError>(&checked)) {
        CheckRefusal(*error, {"destination", "prefixLength", "nextHop", "policy", "type",
                              "protocol", "ifIndex"});
        if (error->kind == ArgumentError::Kind::NoSuchInterface)
            FUZZ_CHECK(args.ifIndex != 0 && !machine.hasIndex(args.ifIndex));
        return;
    }
    const platform::RouteRow& row = std::get<platform::RouteRow>(checked);
    FUZZ_CHECK(args.prefixLength <= kMaxIpv4PrefixLength);
    FUZZ_CHECK(row.mask == platform::MaskOfPrefixLength(int(args.prefixLength)));
    FUZZ_CHECK((row.destination & ~row.mask) == 0);
    FUZZ_CHECK(row.ifIndex == 0 || machine.hasIndex(row.ifIndex));
    FUZZ_CHECK(row.policy <= kMaxRoutePolicy && row.type <= kMaxRouteType &&
               row.protocol <= kMaxRouteProtocol && row.metric1 == args.metric);
    // Only strict dotted-decimal text passes, and it is the text of the value taken.
    FUZZ_CHECK(platform::FormatDottedIPv4(row.destination) == args.destination);
    FUZZ_CHECK(platform::FormatDottedIPv4(row.nextHop) == args.nextHop);

    RouteArguments again = args;
    again.destination = platform::FormatDottedIPv4(row.destination);
    again.nextHop = platform::FormatDottedIPv4(row.nextHop);
    const auto rechecked = CheckRoute(again, machine);
    const auto* same = std::get_if<platform::RouteRow>(&rechecked);
    FUZZ_CHECK(same && same->destination == row.destination && same->mask == row.mask &&
               same->nextHop == row.nextHop && same->ifIndex == row.ifIndex);

    // A route to make passes the same checks, and needs an interface.
    const auto toMake = CheckRoute(args, machine, RouteUse::Make);
    FUZZ_CHECK(std::holds_alternative<platform::RouteRow>(toMake) == (row.ifIndex != 0));
    DriveRouteCode(row, row.ifIndex != 0);
}

void Ipv6Route(const QList<QString>& text, const QList<QByteArray>& raw)
{
    const KnownInterfaces machine = Machine();
    const Ipv6DefaultRouteArguments args{text.value(0), Number(raw.value(1)), Number(raw.value(2))};
    const auto checked = CheckIpv6DefaultRoute(args, machine);
    if (const auto* error = std::get_if<ArgumentError>(&checked)) {
        CheckRefusal(*error, {"nextHop", "ifIndex"});
        if (error->kind == ArgumentError::Kind::NoSuchInterface)
            FUZZ_CHECK(args.ifIndex != 0 && !machine.hasIndex(args.ifIndex));
        return;
    }
    const platform::Ipv6Route& route = std::get<platform::Ipv6Route>(checked);
    FUZZ_CHECK(route.destination == QLatin1String("::") && route.prefixLength == 0);
    FUZZ_CHECK(route.ifIndex == 0 || machine.hasIndex(route.ifIndex));
    FUZZ_CHECK(route.metric == args.metric);
    FUZZ_CHECK(route.nextHop.isEmpty() == args.nextHop.isEmpty());
    if (route.nextHop.isEmpty())
        return;
    FUZZ_CHECK(AddressCharacters(route.nextHop) && route.nextHop.contains(u':'));
    FUZZ_CHECK(CanonicalAddress(route.nextHop) == route.nextHop);
}

void Adapter(const QList<QString>& text)
{
    const KnownInterfaces machine = Machine();
    const QString& name = text.value(0);
    const auto checked = CheckAdapter(name, machine, kGoneAdapters);
    if (const auto* error = std::get_if<ArgumentError>(&checked)) {
        CheckRefusal(*error, {"adapter"});
        // Refused as missing only when well formed: the machine gaining it would accept it.
        KnownInterfaces withIt = machine;
        withIt.namesByIndex.insert(kNewIndex, name);
        const bool wellFormed = std::holds_alternative<QString>(CheckAdapter(name, withIt));
        FUZZ_CHECK(wellFormed == (error->kind == ArgumentError::Kind::NoSuchInterface));
        return;
    }
    const QString& accepted = std::get<QString>(checked);
    FUZZ_CHECK(accepted == name);
    FUZZ_CHECK(machine.hasName(name) || kGoneAdapters.contains(name));
    // Without the adapters still accepted, only the machine's own are.
    const auto strict = CheckAdapter(name, machine);
    FUZZ_CHECK(std::holds_alternative<QString>(strict) == machine.hasName(name));
}

void DnsServers(const QList<QString>& text)
{
    const QStringList servers(text.begin(), text.end());
    const auto checked = CheckDnsServers(servers);
    if (const auto* error = std::get_if<ArgumentError>(&checked)) {
        CheckRefusal(*error, {"servers"});
        FUZZ_CHECK(error->kind == ArgumentError::Kind::Invalid);
        return;
    }
    const QStringList& out = std::get<QStringList>(checked);
    FUZZ_CHECK(!out.isEmpty() && out.size() <= kMaxDnsServers && out.size() == servers.size());
    for (qsizetype i = 0; i < out.size(); ++i) {
        FUZZ_CHECK(AddressCharacters(out[i]));
        FUZZ_CHECK(CanonicalAddress(servers[i]) == out[i]);
        FUZZ_CHECK(CanonicalAddress(out[i]) == out[i]);
    }
    const auto again = CheckDnsServers(out);
    FUZZ_CHECK(std::holds_alternative<QStringList>(again) && std::get<QStringList>(again) == out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzz::Bytes(data, size);
    if (input.isEmpty())
        return 0;
    const int which = static_cast<unsigned char>(input[0]) % 4;
    const QList<QByteArray> raw = fuzz::Parts(input.mid(1), kMaxParts);
    QList<QString> text;
    for (const QByteArray& part : raw) {
        if (part.contains('\0'))
            return 0; // a bus message cannot carry NUL in a string
        text.append(QString::fromUtf8(part));
    }
    switch (which) {
    case 0:
        Route(text, raw);
        break;
    case 1:
        Ipv6Route(text, raw);
        break;
    case 2:
        Adapter(text);
        break;
    default:
        DnsServers(text);
        break;
    }
    return 0;
}
