#include "probes.h"

#include <QDeadlineTimer>
#include <QFile>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace lumvex::test {

namespace {

constexpr int kReceiveBufferBytes = 4 << 20;
constexpr int kIcmpEchoRequest = 8;
constexpr int kIcmp6EchoRequest = 128;
constexpr quint8 kTcpSyn = 0x02;
constexpr quint8 kTcpAck = 0x10;
constexpr int kIpv4MinHeader = 20;
constexpr int kIpv6Header = 40;
const QByteArray kSentinelText = "sentinel ";

// A DNS query for "probe.example." (type A, class IN, recursion desired).
const QByteArray kDnsQuery = QByteArray::fromHex("4c560100000100000000000005"
                                                 "70726f6265076578616d706c650000010001");

bool IsIpv6(const QString& address)
{
    return address.contains(QLatin1Char(':'));
}

// Sent, expected and captured probes share this format. Captured addresses are printed by
// inet_ntop(), so expected ones must use the same short form: "2001:db8:99::1" matches,
// "2001:db8:99:0::1" does not.
QString Label(const char* kind, bool ipv6, const QString& address)
{
    return QStringLiteral("%1%2 %3").arg(QLatin1String(kind), ipv6 ? "6" : "4", address);
}

// Runs `work` on a thread of its own inside the namespace.
void RunIn(const NetNamespace& ns, const std::function<void()>& work)
{
    // setns() changes only the calling thread, so the caller's namespace stays as it is and
    // nothing has to be restored. The join keeps the references captured by `work` valid until it
    // is done.
    std::thread thread([&] {
        const QByteArray path = QFile::encodeName(QStringLiteral("/run/netns/") + ns.name());
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0)
            qFatal("probes: cannot enter %s", qPrintable(ns.name()));
        ::close(fd);
        work();
    });
    thread.join();
}

struct Destination
{
    sockaddr_storage address{};
    socklen_t length = 0;
    bool ipv6 = false;
};

// Takes numeric addresses only; a host name or malformed text ends the process.
Destination ToDestination(const QString& address, quint16 port)
{
    Destination d;
    const QByteArray text = address.toLatin1();
    d.ipv6 = IsIpv6(address);
    if (d.ipv6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&d.address);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        if (::inet_pton(AF_INET6, text.constData(), &in6->sin6_addr) != 1)
            qFatal("probes: bad address %s", text.constData());
        d.length = sizeof(sockaddr_in6);
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&d.address);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(port);
        if (::inet_pton(AF_INET, text.constData(), &in4->sin_addr) != 1)
            qFatal("probes: bad address %s", text.constData());
        d.length = sizeof(sockaddr_in);
    }
    return d;
}

// Adds up big-endian 16-bit words and inverts the result. The echo request built below has the
// words 0x0800, 0, 0x0001 and 0, so the sum is 0x0801 and the checksum 0xf7fe.
quint16 InternetChecksum(const QByteArray& data)
{
    quint32 sum = 0;
    for (int i = 0; i + 1 < data.size(); i += 2)
        sum += (quint8(data[i]) << 8) | quint8(data[i + 1]);
    // An odd last byte counts as the high half of a word whose low half is zero.
    if (data.size() % 2)
        sum += quint8(data.back()) << 8;
    // Adds the carries back in, for example 0x1fffe becomes 0xfffe + 1 = 0xffff.
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return quint16(~sum);
}

bool SendDatagram(const QString& address, quint16 port, const QByteArray& payload)
{
    const Destination d = ToDestination(address, port);
    const int fd = ::socket(d.ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // True means that the kernel took the whole datagram, not that it arrived; a missing route
    // gives false.
    const bool sent = fd >= 0 && ::sendto(fd, payload.constData(), payload.size(), 0,
                                          reinterpret_cast<const sockaddr*>(&d.address),
                                          d.length) == payload.size();
    if (fd >= 0)
        ::close(fd);
    return sent;
}

bool SendEcho(const QString& address)
{
    // ICMP has no ports, and a raw IPv6 socket would read a port other than 0 as a protocol
    // number.
    const Destination d = ToDestination(address, 0);
    QByteArray echo(8, '\0');
    echo[0] = char(d.ipv6 ? kIcmp6EchoRequest : kIcmpEchoRequest);
    echo[5] = 1;   // identifier 1, sequence 0
    if (!d.ipv6) { // the kernel sums ICMPv6 itself
        // The sum has to be taken while checksum bytes 2 and 3 are still zero; it is then stored
        // high byte first.
        const quint16 sum = InternetChecksum(echo);
        echo[2] = char(sum >> 8);
        echo[3] = char(sum & 0xff);
    }
    const int fd = ::socket(d.ipv6 ? AF_INET6 : AF_INET, SOCK_RAW | SOCK_CLOEXEC,
                            d.ipv6 ? int(IPPROTO_ICMPV6) : int(IPPROTO_ICMP));
    const bool sent =
        fd >= 0 && ::sendto(fd, echo.constData(), echo.size(), 0,
                            reinterpret_cast<const sockaddr*>(&d.address), d.length) == echo.size();
    if (fd >= 0)
        ::close(fd);
    return sent;
}

bool SendSyn(const QString& address)
{
    const Destination d = ToDestination(address, kTcpPort);
    const int fd =
        ::socket(d.ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&d.address), d.length);
    // A non-blocking connect() starts the handshake and reports EINPROGRESS, which counts as sent.
    // errno has to be read before close(), which may change it.
    const bool sent = rc == 0 || errno == EINPROGRESS;
    ::close(fd); // before any answer: no further packet
    return sent;
}

} // namespace

// A plain address yields three labels and one that is also a resolver four; a resolver missing
// from `addresses` adds none. The result is sorted like that of take().
QStringList ProbeLabels(const QStringList& addresses, const QStringList& resolvers)
{
    QStringList labels;
    for (const QString& address : addresses) {
        const bool ipv6 = IsIpv6(address);
        labels << Label("icmp", ipv6, address) << Label("tcp", ipv6, address)
               << Label("udp", ipv6, address);
        if (resolvers.contains(address))
            labels << Label("dns", ipv6, address);
    }
    labels.sort();
    return labels;
}

// Returns the sorted labels of the probes that the sending side's kernel refused. An empty list
// does not say that a probe arrived.
QStringList SendProbes(const NetNamespace& from, const QStringList& addresses,
                       const QStringList& resolvers, const QString& sentinelAddress, int sentinel)
{
    QStringList refused;
    RunIn(from, [&] {
        // One CPU keeps the packets in order on their way.
        cpu_set_t one;
        // The setting applies to the thread made by RunIn() and ends with it, so the caller keeps
        // its own CPUs.
        CPU_ZERO(&one);
        CPU_SET(::sched_getcpu(), &one);
        ::sched_setaffinity(0, sizeof(one), &one);
        for (const QString& address : addresses) {
            const bool ipv6 = IsIpv6(address);
            if (!SendEcho(address))
                refused << Label("icmp", ipv6, address);
            if (!SendSyn(address))
                refused << Label("tcp", ipv6, address);
            if (!SendDatagram(address, kUdpPort, "probe"))
                refused << Label("udp", ipv6, address);
            if (resolvers.contains(address) && !SendDatagram(address, kDnsPort, kDnsQuery))
                refused << Label("dns", ipv6, address);
        }
        // This has to stay the last send, as its arrival is taken as the sign that the packets
        // before it are through.
        if (!SendDatagram(sentinelAddress, kSentinelPort,
                          kSentinelText + QByteArray::number(sentinel)))
            refused << QStringLiteral("sentinel %1").arg(sentinelAddress);
    });
    refused.sort();
    return refused;
}

ProbeCounter::ProbeCounter(const NetNamespace& ns, const QString& interface, Direction direction)
    : m_direction(direction)
{
    RunIn(ns, [&] {
        // An interface index has meaning only within its namespace, so the lookup has to happen
        // here; 0 means there is no such interface.
        const unsigned index = ::if_nametoindex(interface.toLatin1().constData());
        // SOCK_DGRAM strips the link header, so the data starts at the IP header on Ethernet and
        // TUN devices alike. Protocol 0 keeps the socket from receiving until bind() names the
        // interface; otherwise packets of other interfaces could be queued first.
        m_fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (index == 0 || m_fd < 0)
            qFatal("ProbeCounter: no interface %s in %s", qPrintable(interface),
                   qPrintable(ns.name()));
        // Packets wait in this 4 MiB buffer between reads, and the kernel drops new ones once it
        // is full. SO_RCVBUFFORCE may exceed the system's limit but needs CAP_NET_ADMIN.
        const int size = kReceiveBufferBytes;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof(size));
        sockaddr_ll where{};
        where.sll_family = AF_PACKET;
        where.sll_protocol = htons(ETH_P_ALL);
        where.sll_ifindex = int(index);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&where), sizeof(where)) != 0)
            qFatal("ProbeCounter: cannot watch %s", qPrintable(interface));
    });
}

ProbeCounter::~ProbeCounter()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ProbeCounter::waitForSentinel(int sentinel, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Numbers already read are kept, also those read by take(), so such a sentinel returns at
    // once. Probes read during the wait stay in m_seen for the next take().
    while (!m_sentinels.contains(sentinel) && !deadline.hasExpired())
        read(int(deadline.remainingTime()));
    return m_sentinels.contains(sentinel);
}

QStringList ProbeCounter::take()
{
    read(0);
    QStringList seen;
    // The swap leaves m_seen empty, so a captured probe is handed out once.
    seen.swap(m_seen);
    seen.sort();
    return seen;
}

// Waits up to timeoutMs for a first packet, then drains the socket without blocking. It may return
// having recorded nothing, because the packets were of no interest, so a caller that waits for
// something has to loop.
void ProbeCounter::read(int timeoutMs)
{
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
        return;
    unsigned char packet[2048];
    for (;;) {
        sockaddr_ll from{};
        socklen_t fromLength = sizeof(from);
        const ssize_t n = ::recvfrom(m_fd, packet, sizeof(packet), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n <= 0)
            return;
        // The socket sees both directions of the interface, and packets sent by this side are
        // marked PACKET_OUTGOING; those of the other direction are skipped.
        const bool leaving = from.sll_pkttype == PACKET_OUTGOING;
        if (leaving != (m_direction == Direction::Leaving))
            continue;
        const bool ipv6 = ntohs(from.sll_protocol) == ETH_P_IPV6;
        if (!ipv6 && ntohs(from.sll_protocol) != ETH_P_IP)
            continue;
        int protocol = 0;
        int offset = 0;
        char text[INET6_ADDRSTRLEN] = {};
        if (ipv6) {
            if (n < kIpv6Header)
                continue;
            // Byte 6 of the fixed IPv6 header is the next header, and the destination starts at
            // byte 24. Extension headers are not followed, so a packet with one gets no label.
            protocol = packet[6];
            offset = kIpv6Header;
            ::inet_ntop(AF_INET6, packet + 24, text, sizeof(text));
        } else {
            if (n < kIpv4MinHeader)
                continue;
            protocol = packet[9];
            // The low four bits of byte 0 give the header length in 32-bit words: 0x45 means 5 * 4
            // = 20 bytes, and options make it longer.
            offset = (packet[0] & 0x0f) * 4;
            ::inet_ntop(AF_INET, packet + 16, text, sizeof(text));
        }
        // The cases below read the first 8 bytes of the transport header, the full size of a UDP
        // header. TCP flags lie further on, at byte 13, hence the extra length check there.
        if (offset + 8 > n)
            continue;
        const unsigned char* l4 = packet + offset;
        const QString destination = QString::fromLatin1(text);
        // TCP and UDP both keep the destination port in bytes 2 and 3. For ICMP this is the
        // checksum, and the value goes unused.
        const quint16 port = quint16((l4[2] << 8) | l4[3]);
        if ((protocol == IPPROTO_ICMP && l4[0] == kIcmpEchoRequest) ||
            (protocol == IPPROTO_ICMPV6 && l4[0] == kIcmp6EchoRequest)) {
            m_seen << Label("icmp", ipv6, destination);
        } else if (protocol == IPPROTO_TCP && offset + 14 <= n &&
                   (l4[13] & (kTcpSyn | kTcpAck)) == kTcpSyn) {
            // SYN must be set and ACK clear: flags 0x02 match, while 0x12, the answer to a SYN,
            // does not.
            m_seen << Label("tcp", ipv6, destination);
        } else if (protocol == IPPROTO_UDP && port == kSentinelPort) {
            const QByteArray payload(reinterpret_cast<const char*>(l4 + 8), int(n - offset - 8));
            // Other datagrams to the sentinel port are dropped without a label. From "sentinel 3"
            // the nine characters of the prefix are cut off and 3 is stored.
            if (payload.startsWith(kSentinelText))
                m_sentinels << payload.mid(kSentinelText.size()).toInt();
        } else if (protocol == IPPROTO_UDP) {
            // A datagram to a port other than the DNS and sentinel ports counts as "udp", so
            // foreign traffic shows up as an unexpected label.
            m_seen << Label(port == kDnsPort ? "dns" : "udp", ipv6, destination);
        }
    }
}

} // namespace lumvex::test
