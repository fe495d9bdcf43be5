#include "internetpeer.h"

namespace lumvex::test {

namespace {

// Limits the wait; if no ping succeeds, construction still finishes.
constexpr int kWarmUpAttempts = 10;

QStringList words(const QString& text)
{
    // Splits at every single space, so a command must not contain double spaces or arguments with
    // spaces in them.
    return text.split(QLatin1Char(' '));
}

QString hostPrefix(const QString& address)
{
    return address +
           (address.contains(QLatin1Char(':')) ? QStringLiteral("/128") : QStringLiteral("/32"));
}

// The hosts NetLab puts on its gateway's loopback.
QStringList labHosts()
{
    return {NetLab::kServer, NetLab::kDns1, NetLab::kDns2, NetLab::kOtherHost, NetLab::kOtherHost6};
}

} // namespace

InternetPeer::InternetPeer(NetLab& lab, const QString& tag, const QStringList& stayOnGateway)
    : m_ns(tag + QLatin1Char('i'))
{
    NetNamespace& gateway = lab.gateway();
    gateway.ip(QStringList{QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("up0"),
                           QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"),
                           QStringLiteral("name"), kInterface, QStringLiteral("netns"),
                           m_ns.name()});
    for (const char* step :
         {"addr add 10.78.0.1/24 dev up0", "addr add fd00:78::1/64 dev up0 nodad",
          "link set up0 up", "route add default via 10.78.0.2 dev up0",
          "-6 route add default via fd00:78::2 dev up0"})
        gateway.ip(words(QString::fromLatin1(step)));
    gateway.sysctl(QStringLiteral("net.ipv4.ip_forward"), QStringLiteral("1"));
    gateway.sysctl(QStringLiteral("net.ipv6.conf.all.forwarding"), QStringLiteral("1"));
    // Interfaces that come later (a real server's end of a tunnel) forward nothing: what
    // the client sends through its tunnel is counted leaving the tunnel, and reaches this
    // peer only when it bypassed the tunnel.
    gateway.sysctl(QStringLiteral("net.ipv4.conf.default.forwarding"), QStringLiteral("0"));

    m_ns.ip(words(QStringLiteral("addr add 10.78.0.2/24 dev %1").arg(kInterface)));
    m_ns.ip(words(QStringLiteral("addr add fd00:78::2/64 dev %1 nodad").arg(kInterface)));
    m_ns.ip(words(QStringLiteral("link set %1 up").arg(kInterface)));
    m_ns.ip(words(QStringLiteral("route add default via 10.78.0.1 dev %1").arg(kInterface)));
    m_ns.ip(words(QStringLiteral("-6 route add default via fd00:78::1 dev %1").arg(kInterface)));

    for (const QString& host : labHosts()) {
        if (stayOnGateway.contains(host))
            continue;
        gateway.ip({QStringLiteral("addr"), QStringLiteral("del"), hostPrefix(host),
                    QStringLiteral("dev"), QStringLiteral("lo")});
    }
    for (const QString& host : addresses())
        if (!stayOnGateway.contains(host))
            m_ns.ip({QStringLiteral("addr"), QStringLiteral("add"), hostPrefix(host),
                     QStringLiteral("dev"), QStringLiteral("lo")});

    // Fresh links take a moment before IPv6 carries traffic over them.
    for (int attempt = 0; attempt < kWarmUpAttempts && !lab.ping(kHost6); ++attempt) {
    }
}

QStringList InternetPeer::addresses()
{
    // The constructor also assigns from this list, so a host added here is both reachable and
    // reported.
    return labHosts() + QStringList{kHost4, kHost6, kResolver4, kResolver6};
}

QStringList InternetPeer::resolvers()
{
    return {NetLab::kDns1, NetLab::kDns2, kResolver4, kResolver6};
}

} // namespace lumvex::test
