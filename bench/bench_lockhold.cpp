// The lock held against another program: a second link's default route added 100 times
// while the lock is in force (tunnel down), each time taken away by the service's route
// watch. Prints the time from the kernel announcing the route to it announcing the
// removal (median and max), and the probe packets (ICMP, TCP, UDP, DNS, IPv4 and IPv6,
// streamed from the client the whole time) that reached the internet meanwhile, with and
// without the lock's packet filter. Needs root and nft; prints figures, asserts nothing.
#include "helper/journalingroutetable.h"
#include "helper/lockhold.h"
#include "internetpeer.h"
#include "netlab.h"
#include "platform/ipv4.h"
#include "platform/linux/linuxadapters.h"
#include "platform/linux/linuxroutetable.h"
#include "platform/linux/linuxroutewatch.h"
#include "platform/linux/nftlockfirewall.h"
#include "platform/sim/memoryjournalstore.h"
#include "probes.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <mutex>
#include <net/if.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace lumvex;
using namespace lumvex::platform;
using namespace lumvex::test;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 100;
constexpr int kRoundTimeoutMs = 2000;

quint32 Ip(const char* text)
{
    return *ParseDottedIPv4(QString::fromLatin1(text));
}

// The kernel's announcements of IPv4 default routes being added and deleted, stamped as
// they arrive on a socket of their own (the calling thread's namespace).
class DefaultRouteAnnouncements
{
public:
    DefaultRouteAnnouncements()
    {
        m_fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
        sockaddr_nl address{};
        address.nl_family = AF_NETLINK;
        address.nl_groups = RTMGRP_IPV4_ROUTE;
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        timeval tick{0, 100000};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
        m_thread = std::thread([this] { run(); });
    }
    ~DefaultRouteAnnouncements()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    // Waits for the next addition and the deletion after it: their times apart.
    std::optional<double> nextWindowUs()
    {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::milliseconds(kRoundTimeoutMs),
                                [this] { return m_added && m_deleted; }))
            return std::nullopt;
        const double us = std::chrono::duration<double, std::micro>(*m_deleted - *m_added).count();
        m_added.reset();
        m_deleted.reset();
        return us;
    }

private:
    void run()
    {
        char buffer[65536];
        while (!m_stop) {
            ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            const auto now = Clock::now();
            if (n <= 0)
                continue;
            for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, n);
                 h = NLMSG_NEXT(h, n)) {
                if (h->nlmsg_type != RTM_NEWROUTE && h->nlmsg_type != RTM_DELROUTE)
                    continue;
                const auto* rt = static_cast<const rtmsg*>(NLMSG_DATA(h));
                if (rt->rtm_family != AF_INET || rt->rtm_dst_len != 0 ||
                    rt->rtm_table != RT_TABLE_MAIN)
                    continue;
                std::lock_guard lock(m_mutex);
                if (h->nlmsg_type == RTM_NEWROUTE)
                    m_added = now;
                else if (m_added)
                    m_deleted = now;
                m_changed.notify_all();
            }
        }
    }

    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<Clock::time_point> m_added, m_deleted;
};

struct Figures
{
    QList<double> windowsUs;
    qsizetype leaked = 0;
    int probeRounds = 0;
    double seconds = 0;
};

Figures measure(NetLab& lab, InternetPeer& peer, bool withFirewall)
{
    NetNamespace& client = lab.client();
    client.enter();
    LinuxRouteTable table;
    LinuxAdapters adapters(table);
    MemoryJournalStore store;
    NetworkJournal journal(&store);
    helper::JournalingRouteTable routes(table, journal);
    LinuxRouteWatch watch;
    NftLockFirewall nft;
    QMutex journalLock;
    helper::LockHold hold(
        {table, adapters, watch, withFirewall ? &nft : nullptr, journal, journalLock});

    // The lock as the window applies it, with the tunnel down: the machine's default
    // routes gone, a host route to the bypass host kept.
    const QList<RouteRow> rows = table.readRows().value_or(QList<RouteRow>{});
    for (const RouteRow& row : rows)
        if (row.destination == 0 && row.mask == 0)
            routes.deleteRow(row);
    const QList<Ipv6Route> ipv6 = table.readIpv6DefaultRoutes().value_or(QList<Ipv6Route>{});
    for (const Ipv6Route& route : ipv6)
        routes.deleteIpv6Route(route);
    RouteRow bypass;
    bypass.destination = Ip("192.0.2.99");
    bypass.mask = 0xFFFFFFFFu;
    bypass.nextHop = Ip("10.77.0.1");
    bypass.ifIndex = ::if_nametoindex("veth0");
    bypass.type = kRouteTypeIndirect;
    bypass.protocol = kRouteProtoNetMgmt;
    routes.createRow(bypass);
    hold.update();

    RouteRow foreign;
    foreign.nextHop = Ip("10.78.0.1");
    foreign.ifIndex = ::if_nametoindex("lan1");
    foreign.type = kRouteTypeIndirect;
    foreign.protocol = kRouteProtoNetMgmt;
    foreign.metric1 = 600;

    ProbeCounter counter(peer.ns(), InternetPeer::kInterface, ProbeCounter::Direction::Arriving);
    const QStringList targets{InternetPeer::kHost4, InternetPeer::kHost6, InternetPeer::kResolver4,
                              InternetPeer::kResolver6};
    const QStringList resolvers{InternetPeer::kResolver4, InternetPeer::kResolver6};
    std::atomic<bool> stop{false};
    std::atomic<int> sentinel{0};
    std::thread prober([&] {
        while (!stop)
            SendProbes(client, targets, resolvers, QStringLiteral("192.0.2.99"), ++sentinel);
    });

    Figures figures;
    DefaultRouteAnnouncements announcements;
    const auto started = Clock::now();
    std::atomic<bool> otherDone{false};
    std::thread other([&] {
        // Another program: adds the route, waits until it is gone, again.
        LinuxRouteTable itsTable;
        for (int i = 0; i < kRounds; ++i) {
            itsTable.createRow(foreign);
            if (const auto us = announcements.nextWindowUs())
                figures.windowsUs << *us;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        otherDone = true;
    });
    // The service's thread: its event loop hears the kernel.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (otherDone)
            loop.quit();
    });
    poll.start(10);
    loop.exec();
    other.join();
    figures.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    stop = true;
    prober.join();
    SendProbes(client, {}, {}, QStringLiteral("192.0.2.99"), ++sentinel);
    counter.waitForSentinel(sentinel, 5000);
    figures.leaked = counter.take().size();
    figures.probeRounds = sentinel;
    client.leave();
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (::geteuid() != 0) {
        std::fprintf(stderr, "bench_lockhold needs root (network namespaces, nft)\n");
        return 77;
    }
    for (const bool withFirewall : {true, false}) {
        NetLab lab(QStringLiteral("bh"));
        InternetPeer peer(lab, QStringLiteral("bh"));
        NetNamespace& client = lab.client();
        NetNamespace& gateway = lab.gateway();
        client.ip({"link", "add", "lan1", "type", "veth", "peer", "name", "lan1g"});
        client.ip({"link", "set", "lan1g", "netns", gateway.name()});
        gateway.ip({"addr", "add", "10.78.0.1/24", "dev", "lan1g"});
        gateway.ip({"link", "set", "lan1g", "up"});
        gateway.sysctl(QStringLiteral("net.ipv4.conf.lan1g.forwarding"), QStringLiteral("1"));
        client.ip({"addr", "add", "10.78.0.2/24", "dev", "lan1"});
        client.ip({"link", "set", "lan1", "up"});

        Figures f = measure(lab, peer, withFirewall);
        std::sort(f.windowsUs.begin(), f.windowsUs.end());
        const char* mode = withFirewall ? "with the packet filter" : "routes only";
        if (f.windowsUs.isEmpty()) {
            std::printf("%s: no removal seen\n", mode);
            continue;
        }
        std::printf("%-24s foreign default route to its removal over %lld: median %.0f us, "
                    "max %.0f us\n",
                    mode, qlonglong(f.windowsUs.size()), f.windowsUs[f.windowsUs.size() / 2],
                    f.windowsUs.last());
        std::printf("%-24s leaked probe packets: %lld in %d rounds of 14 probes over "
                    "%.1f s (%.2f per route)\n",
                    mode, qlonglong(f.leaked), f.probeRounds, f.seconds,
                    double(f.leaked) / double(f.windowsUs.size()));
    }
    return 0;
}
