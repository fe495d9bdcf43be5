#pragma once

#include "netnamespace.h"

#include <QString>
#include <QStringList>

namespace lumvex::test {

// Leak probes and where they arrive.
//
// A probe is one packet a program on the client could send to an address: an ICMP echo
// request, a TCP connection attempt (port kTcpPort), a UDP datagram (port kUdpPort), and,
// to a resolver, a DNS query over UDP (port 53). Each is named by a label such as
// "tcp4 198.18.0.10" or "dns6 2001:db8:18::53"; ProbeLabels lists the labels of a set.
//
// After the probes comes a sentinel: a UDP datagram to kSentinelPort of an address the
// sender expects to be reachable. All of them leave from one thread pinned to one CPU, so
// they travel in order; once the sentinel has arrived, every probe that was going to
// arrive has.

inline constexpr quint16 kTcpPort = 80;
inline constexpr quint16 kUdpPort = 9;
inline constexpr quint16 kDnsPort = 53;
inline constexpr quint16 kSentinelPort = 7;

// The labels of the probes to `addresses`, with DNS queries to those among `resolvers`,
// sorted.
QStringList ProbeLabels(const QStringList& addresses, const QStringList& resolvers);

// Sends the probes to `addresses` (DNS queries to those among `resolvers`) from inside
// the namespace, then the sentinel numbered `sentinel` to `sentinelAddress`. Probes the
// kernel refuses at once (no route) are simply not sent; their labels come back.
QStringList SendProbes(const NetNamespace& from, const QStringList& addresses,
                       const QStringList& resolvers, const QString& sentinelAddress, int sentinel);

// Counts the probes seen on one interface of a namespace: those arriving there (a peer's
// side), or those leaving through it (a client's tunnel). Packets that are no probe
// (neighbour discovery, replies) are not counted.
class ProbeCounter
{
public:
    enum class Direction { Arriving, Leaving };

    ProbeCounter(const NetNamespace& ns, const QString& interface, Direction direction);
    ~ProbeCounter();
    ProbeCounter(const ProbeCounter&) = delete;
    ProbeCounter& operator=(const ProbeCounter&) = delete;

    // Reads until the sentinel numbered `sentinel` has been seen or `timeoutMs` passed;
    // true when seen.
    bool waitForSentinel(int sentinel, int timeoutMs);
    // The labels of the probes seen since the last take, sorted; forgets them.
    QStringList take();

private:
    void read(int timeoutMs);

    int m_fd = -1;
    Direction m_direction;
    QStringList m_seen;
    QList<int> m_sentinels;
};

} // namespace lumvex::test
