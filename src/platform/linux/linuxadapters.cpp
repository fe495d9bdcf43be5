/*
 * Lists network adapters and IPv4 neighbours from the kernel's tables, read through libnl. Each
 * table is loaded into a temporary cache, and the callbacks copy what they need into plain values.
 * listAdapters() builds its list from the links, then adds addresses and gateways by interface
 * index. Without the links there is no result, but failing to read addresses or routes only leaves
 * those fields empty.
 */
#include "platform/linux/linuxadapters.h"

#include "platform/ipv4.h"
#include "platform/linux/netlink.h"
#include "platform/routetable.h"

#include <algorithm>
#include <arpa/inet.h>
#include <linux/neighbour.h>
#include <net/if.h>
#include <netlink/addr.h>
#include <netlink/cache.h>
#include <netlink/route/addr.h>
#include <netlink/route/link.h>
#include <netlink/route/neighbour.h>

namespace lumvex::platform {

namespace {

// Gives the address in host byte order, or 0 when it is missing or not IPv4: the bytes 192, 0, 2,
// 1 become 0xC0000201.
quint32 addressValue(nl_addr* addr)
{
    if (!addr || nl_addr_get_family(addr) != AF_INET || nl_addr_get_len(addr) != 4)
        return 0;
    quint32 wire;
    memcpy(&wire, nl_addr_get_binary_addr(addr), 4);
    return ntohl(wire);
}

QByteArray bytesOf(nl_addr* addr)
{
    if (!addr)
        return {};
    return QByteArray(static_cast<const char*>(nl_addr_get_binary_addr(addr)),
                      qsizetype(nl_addr_get_len(addr)));
}

NeighbourType neighbourType(int state)
{
    // The states are bit flags, so failed or incomplete entries are sorted out first. What passes
    // all three tests, such as reachable or stale, is dynamic.
    if (state & (NUD_FAILED | NUD_INCOMPLETE))
        return NeighbourType::Invalid;
    if (state & (NUD_PERMANENT | NUD_NOARP))
        return NeighbourType::Static;
    // NUD_NONE is zero and has no bit to test, hence the comparison.
    if (state == NUD_NONE)
        return NeighbourType::Other;
    return NeighbourType::Dynamic;
}

// Calls f for each object of a freshly filled cache; false when it cannot be filled.
template <typename Alloc, typename F> bool forEach(Alloc alloc, F f)
{
    nl_cache* cache = nullptr;
    if (alloc(&cache) < 0 || !cache)
        return false;
    for (nl_object* o = nl_cache_get_first(cache); o; o = nl_cache_get_next(o))
        f(o);
    // Frees the objects along with the cache, so f must not keep pointers to them.
    nl_cache_free(cache);
    return true;
}

} // namespace

std::optional<QList<AdapterInfo>> LinuxAdapters::listAdapters()
{
    NetlinkSocket sock;
    if (!sock.ok())
        return std::nullopt;
    QList<AdapterInfo> adapters;
    const bool linksRead =
        forEach([&](nl_cache** c) { return rtnl_link_alloc_cache(sock.get(), AF_UNSPEC, c); },
                [&](nl_object* o) {
                    auto* link = reinterpret_cast<rtnl_link*>(o);
                    // Loopback is left out here, and its addresses find no adapter to join later.
                    if (rtnl_link_get_flags(link) & IFF_LOOPBACK)
                        return;
                    AdapterInfo info;
                    info.name = QString::fromUtf8(rtnl_link_get_name(link));
                    info.index = quint32(rtnl_link_get_ifindex(link));
                    nl_addr* hw = rtnl_link_get_addr(link);
                    const QByteArray mac = bytesOf(hw);
                    // Leaves the address empty when all its bytes are zero. A missing address has
                    // zero bytes of zero length, so 0 equals 0 and it stays empty too.
                    if (mac.count('\0') != mac.size())
                        info.hardwareAddress = mac;
                    adapters.append(info);
                });
    if (!linksRead)
        return std::nullopt;
    // Gives the list a fixed order by index, whatever order the cache had.
    std::sort(adapters.begin(), adapters.end(),
              [](const AdapterInfo& a, const AdapterInfo& b) { return a.index < b.index; });

    // The result is not checked: adapters without addresses are still worth returning.
    forEach([&](nl_cache** c) { return rtnl_addr_alloc_cache(sock.get(), c); },
            [&](nl_object* o) {
                auto* a = reinterpret_cast<rtnl_addr*>(o);
                if (rtnl_addr_get_family(a) != AF_INET)
                    return;
                // An adapter can have several addresses; each one is appended to the adapter with
                // its index.
                for (AdapterInfo& info : adapters)
                    if (info.index == quint32(rtnl_addr_get_ifindex(a)))
                        info.ipv4Addresses
                            << FormatDottedIPv4(addressValue(rtnl_addr_get_local(a)));
            });

    if (const auto rows = m_routes.readRows()) {
        for (AdapterInfo& info : adapters) {
            QStringList defaults, others;
            for (const RouteRow& r : *rows) {
                // Routes to directly attached networks have no gateway to report.
                if (r.ifIndex != info.index || r.type != kRouteTypeIndirect || r.nextHop == 0)
                    continue;
                (r.destination == 0 && r.mask == 0 ? defaults : others)
                    << FormatDottedIPv4(r.nextHop);
            }
            for (const QString& g : defaults + others)
                if (!info.gateways.contains(g))
                    info.gateways << g;
        }
    }
    return adapters;
}

std::optional<QList<NeighbourEntry>> LinuxAdapters::readNeighbours()
{
    NetlinkSocket sock;
    if (!sock.ok())
        return std::nullopt;
    QList<NeighbourEntry> entries;
    const bool read = forEach([&](nl_cache** c) { return rtnl_neigh_alloc_cache(sock.get(), c); },
                              [&](nl_object* o) {
                                  auto* n = reinterpret_cast<rtnl_neigh*>(o);
                                  // Skips entries of other families, such as IPv6, whose addresses
                                  // do not fit the 32-bit field.
                                  if (rtnl_neigh_get_family(n) != AF_INET)
                                      return;
                                  // An entry whose hardware address is not known gets empty bytes
                                  // and is still listed, with its type telling the state.
                                  entries.append({quint32(rtnl_neigh_get_ifindex(n)),
                                                  addressValue(rtnl_neigh_get_dst(n)),
                                                  bytesOf(rtnl_neigh_get_lladdr(n)),
                                                  neighbourType(rtnl_neigh_get_state(n))});
                              });
    // Keeps a failed read apart from an empty neighbour table, which gives an empty list.
    if (!read)
        return std::nullopt;
    return entries;
}

} // namespace lumvex::platform
