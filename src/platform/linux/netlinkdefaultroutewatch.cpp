/*
 * Tells when the kernel's routing may have changed and which interface carries the IPv4 default
 * route. The long-lived multicast socket is only a trigger: readNews drains it, ignores the
 * contents and emits changed() once. The answer comes from defaultInterface, which opens a
 * separate NetlinkSocket for each call, dumps the routes and picks the lowest metric. Dump replies
 * therefore never mix with waiting news, and a listener has to ask again after the signal.
 */
#include "platform/linux/netlinkdefaultroutewatch.h"

#include "platform/linux/netlink.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <limits>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumvex::platform::linux_impl {

namespace {

constexpr int kNewsBufferBytes = 16384;

// The interface and metric of a dumped route payload when it is a default route of the
// main table; ifIndex 0 otherwise.
struct DefaultRoute
{
    unsigned ifIndex = 0;
    // Stays 0 when the route carries no RTA_PRIORITY attribute, which makes it the most preferred.
    quint32 metric = 0;
};

DefaultRoute DefaultRouteOf(const QByteArray& payload)
{
    DefaultRoute route;
    if (payload.size() < int(sizeof(rtmsg)))
        return route;
    rtmsg header;
    std::memcpy(&header, payload.constData(), sizeof header);
    if (header.rtm_family != AF_INET || header.rtm_dst_len != 0 || header.rtm_type != RTN_UNICAST)
        return route;
    // rtm_table holds only eight bits; an RTA_TABLE attribute, when present, replaces it with the
    // full 32-bit id.
    quint32 table = header.rtm_table;
    unsigned ifIndex = 0;
    const auto* attr =
        reinterpret_cast<const rtattr*>(payload.constData() + NLMSG_ALIGN(sizeof(rtmsg)));
    int left = int(payload.size()) - int(NLMSG_ALIGN(sizeof(rtmsg)));
    for (; RTA_OK(attr, left); attr = RTA_NEXT(attr, left)) {
        const int length = int(RTA_PAYLOAD(attr));
        if (attr->rta_type == RTA_OIF && length >= 4)
            std::memcpy(&ifIndex, RTA_DATA(attr), 4);
        else if (attr->rta_type == RTA_PRIORITY && length >= 4)
            std::memcpy(&route.metric, RTA_DATA(attr), 4);
        else if (attr->rta_type == RTA_TABLE && length >= 4)
            std::memcpy(&table, RTA_DATA(attr), 4);
        else if (attr->rta_type == RTA_MULTIPATH && ifIndex == 0 &&
                 length >= int(sizeof(rtnexthop))) {
            // A multipath route names its interfaces in its next hops; the first one stands for
            // the whole route.
            const auto* hop = static_cast<const rtnexthop*>(RTA_DATA(attr));
            ifIndex = unsigned(hop->rtnh_ifindex);
        }
    }
    if (table == RT_TABLE_MAIN)
        route.ifIndex = ifIndex;
    return route;
}

} // namespace

NetlinkDefaultRouteWatch::NetlinkDefaultRouteWatch(QObject* parent) : DefaultRouteWatch(parent)
{
    m_socket = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (m_socket < 0)
        return;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_IPV4_ROUTE | RTMGRP_LINK;
    if (::bind(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(m_socket);
        m_socket = -1;
        return;
    }
    m_notifier = new QSocketNotifier(m_socket, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &NetlinkDefaultRouteWatch::readNews);
}

NetlinkDefaultRouteWatch::~NetlinkDefaultRouteWatch()
{
    // The notifier goes first so that it never watches a closed descriptor; left to QObject's
    // child clean-up it would outlive the close.
    delete m_notifier;
    if (m_socket >= 0)
        ::close(m_socket);
}

// Every message waiting is read; one signal tells of them all (an overrun, ENOBUFS, too).
void NetlinkDefaultRouteWatch::readNews()
{
    char buffer[kNewsBufferBytes];
    bool any = false;
    // The socket is non-blocking, so recv ends the loop with an error once the queue is empty.
    for (;;) {
        const ssize_t got = ::recv(m_socket, buffer, sizeof buffer, 0);
        if (got > 0) {
            any = true;
            continue;
        }
        if (got < 0 && errno == ENOBUFS) {
            any = true;
            continue;
        }
        break;
    }
    if (any)
        Q_EMIT changed();
}

QString NetlinkDefaultRouteWatch::defaultInterface()
{
    NetlinkSocket socket;
    if (!socket.ok())
        return {};
    const std::optional<QList<QByteArray>> routes = socket.dumpRoutes(AF_INET);
    if (!routes)
        return {};
    DefaultRoute best;
    quint32 bestMetric = std::numeric_limits<quint32>::max();
    bool found = false;
    for (const QByteArray& payload : *routes) {
        const DefaultRoute route = DefaultRouteOf(payload);
        // An equal metric keeps the route dumped first: of 600, 100, 100 the second wins. Testing
        // found lets a first route with metric 4294967295 through, although it equals the starting
        // bestMetric.
        if (route.ifIndex == 0 || (found && route.metric >= bestMetric))
            continue;
        best = route;
        bestMetric = route.metric;
        found = true;
    }
    if (!found)
        return {};
    char name[IF_NAMESIZE] = {};
    // The interface may have gone since the dump; the answer is then empty.
    if (::if_indextoname(best.ifIndex, name) == nullptr)
        return {};
    return QString::fromLocal8Bit(name);
}

} // namespace lumvex::platform::linux_impl
