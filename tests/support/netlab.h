#pragma once

#include "netnamespace.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QElapsedTimer;

namespace lumvex::test {

// What a program may change of a NetLab's client: its IPv4 and IPv6 main tables and its
// resolver file.
struct NetworkSnapshot
{
    QStringList routes4;
    QStringList routes6;
    QByteArray resolver;

    bool operator==(const NetworkSnapshot&) const = default;
    // For a failure message.
    QString describe() const;
};

// A small network for route tests, in two namespaces of its own. The client reaches a
// gateway over a veth pair (veth0 10.77.0.2/24 and fd00:77::2/64; gateway 10.77.0.1 and
// fd00:77::1), with static IPv4 and IPv6 default routes through it and a TUN device ppp0
// (10.99.0.2, peer 10.99.0.1) standing in for a dialled tunnel. Behind the gateway (on
// its loopback) sit a VPN server, two DNS servers and an unrelated host, IPv4 and IPv6.
// The client has its own resolver file (/etc/netns/NAME/resolv.conf) listing the two DNS
// servers with a search and an options line. Needs root.
class NetLab
{
public:
    static inline const QString kClientAddress = QStringLiteral("10.77.0.2");
    static inline const QString kGateway = QStringLiteral("10.77.0.1");
    static inline const QString kServer = QStringLiteral("203.0.113.10");
    static inline const QString kDns1 = QStringLiteral("198.51.100.53");
    static inline const QString kDns2 = QStringLiteral("198.51.100.54");
    static inline const QString kOtherHost = QStringLiteral("192.0.2.99");
    static inline const QString kOtherHost6 = QStringLiteral("2001:db8:99::1");
    static inline const QString kTunnelAddress = QStringLiteral("10.99.0.2");
    static inline const QByteArray kResolverFile = "search lab.example\n"
                                                   "nameserver 198.51.100.53\n"
                                                   "nameserver 198.51.100.54\n"
                                                   "options edns0\n";

    // Tags name the two namespaces; keep them short.
    explicit NetLab(const QString& tag);
    ~NetLab();
    NetLab(const NetLab&) = delete;
    NetLab& operator=(const NetLab&) = delete;

    NetNamespace& client() { return m_client; }
    NetNamespace& gateway() { return m_gateway; }
    QString resolverFile() const;

    // The client's IPv4 and IPv6 main tables as `ip` prints them.
    QStringList routes4() const;
    QStringList routes6() const;
    NetworkSnapshot snapshot() const;
    // Waits (dispatching events) until the snapshot equals `wanted`: the milliseconds since
    // `since` then, or -1 when it does not within `deadlineMs`.
    qint64 msUntil(const NetworkSnapshot& wanted, const QElapsedTimer& since, int deadlineMs) const;
    // Whether one ping from the client to address is answered.
    bool ping(const QString& address) const;
    // Runs `ip -n CLIENT args`; false when it fails (for steps a test expects may fail).
    bool tryIp(const QStringList& args) const;

private:
    NetNamespace m_client;
    NetNamespace m_gateway;
};

} // namespace lumvex::test
