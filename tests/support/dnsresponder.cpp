/*
 * Answers DNS queries from a background thread, over either a UDP socket bound to port 53 or a TUN
 * device carrying raw IPv4 packets. serve() waits for input and hands the query to answerQuery(),
 * which builds the reply with Reply() and records the name. In TUN mode answerPacket() wraps this,
 * stripping the IP and UDP headers and building new ones for the way back. The recorded names are
 * shared with the test's thread under m_lock, and the destructor stops and joins the thread before
 * closing the descriptor.
 */
#include "dnsresponder.h"

#include <QFile>
#include <QtGlobal>
#include <arpa/inet.h>
#include <cstring>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumvex::test {

namespace {

constexpr int kHeaderBytes = 12;
constexpr int kPollMs = 100;
constexpr quint16 kTypeA = 1;
constexpr quint16 kClassIn = 1;
constexpr quint16 kDnsPort = 53;
constexpr int kIpv4HeaderBytes = 20;
constexpr int kUdpHeaderBytes = 8;
constexpr quint8 kUdp = 17;

quint16 read16(const QByteArray& b, int at)
{
    // Without the quint8 casts, a byte of 0x80 or more would be sign-extended where char is signed
    // and spoil the high bits.
    return quint16((quint8(b.at(at)) << 8) | quint8(b.at(at + 1)));
}

quint32 read32(const QByteArray& b, int at)
{
    return (quint32(read16(b, at)) << 16) | read16(b, at + 2);
}

void append16(QByteArray* b, quint16 v)
{
    b->append(char(v >> 8));
    b->append(char(v & 0xff));
}

void append32(QByteArray* b, quint32 v)
{
    append16(b, quint16(v >> 16));
    append16(b, quint16(v & 0xffff));
}

quint16 ipChecksum(const QByteArray& header)
{
    quint32 sum = 0;
    for (int i = 0; i + 1 < header.size(); i += 2)
        sum += read16(header, i);
    // Folds the carries back in until 16 bits remain. One pass may not do: 0x2fffe becomes
    // 0x10000, then 1.
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return quint16(~sum);
}

} // namespace

std::optional<QByteArray> DnsResponder::Reply(const QByteArray& query, quint32 answer,
                                              QString* name)
{
    if (query.size() < kHeaderBytes)
        return std::nullopt;
    // The question: labels up to the root, then type and class.
    int at = kHeaderBytes;
    QStringList labels;
    // Each label is a length byte followed by that many characters. The loop stops at the zero
    // root byte, at a length of 64 or more, which is no plain label, or at the end of the data.
    while (at < query.size() && quint8(query.at(at)) != 0 && quint8(query.at(at)) < 64) {
        labels << QString::fromLatin1(query.mid(at + 1, quint8(query.at(at))));
        at += 1 + quint8(query.at(at));
    }
    // Five bytes must remain: the root byte, two of type and two of class. For "a.b" the labels
    // take bytes 12 to 15, so at is 16 and the question ends at 21.
    if (at + 5 > query.size())
        return std::nullopt;
    const int questionEnd = at + 5;
    const bool answered = read16(query, at + 1) == kTypeA;
    *name = labels.join(QLatin1Char('.'));
    // The reply starts with the query's own ID, by which the client matches it to its question.
    QByteArray reply = query.left(2);
    append16(&reply, 0x8180); // a response, recursion desired and available, no error
    append16(&reply, 1);
    append16(&reply, answered ? 1 : 0);
    append16(&reply, 0);
    append16(&reply, 0);
    reply += query.mid(kHeaderBytes, questionEnd - kHeaderBytes);
    if (answered) {
        // A compression pointer: the top two bits mark it and the rest is the offset 12, where the
        // question starts, giving 0xc00c.
        append16(&reply, 0xc000 | kHeaderBytes); // the question's name
        append16(&reply, kTypeA);
        append16(&reply, kClassIn);
        append32(&reply, 1); // one second
        append16(&reply, 4);
        append32(&reply, answer);
    }
    return reply;
}

DnsResponder::DnsResponder(const QHostAddress& address, const QHostAddress& answer)
    : m_address(address.toIPv4Address()), m_answer(answer.toIPv4Address())
{
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(kDnsPort);
    sa.sin_addr.s_addr = htonl(m_address);
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0)
        qFatal("cannot listen for DNS on %s", qPrintable(address.toString()));
    m_thread = std::thread([this] { serve(); });
}

DnsResponder::DnsResponder(const TunPeer& tun, const QHostAddress& address,
                           const QHostAddress& answer)
    : m_tun(true), m_address(address.toIPv4Address()), m_answer(answer.toIPv4Address())
{
    m_fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    ifreq request{};
    // Without IFF_NO_PI each packet would carry a four-byte prefix, and answerPacket() expects the
    // IP header at byte 0.
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    const QByteArray name = QFile::encodeName(tun.tunName);
    // Copies at most 15 characters into the zeroed field, so the name stays terminated.
    std::strncpy(request.ifr_name, name.constData(), IFNAMSIZ - 1);
    if (m_fd < 0 || ::ioctl(m_fd, TUNSETIFF, &request) != 0)
        qFatal("cannot make the TUN device %s", name.constData());
    m_thread = std::thread([this] { serve(); });
}

DnsResponder::~DnsResponder()
{
    // serve() sees the flag once its current wait ends, within about 100 ms when idle. The
    // descriptor is closed only after the join because the thread still uses it until then.
    m_stop = true;
    m_thread.join();
    ::close(m_fd);
}

QStringList DnsResponder::names() const
{
    std::lock_guard guard(m_lock);
    return m_names;
}

void DnsResponder::reset()
{
    std::lock_guard guard(m_lock);
    m_names.clear();
    m_queries = 0;
}

std::optional<QByteArray> DnsResponder::answerQuery(const QByteArray& query)
{
    QString name;
    const auto reply = Reply(query, m_answer, &name);
    if (reply) {
        // Name and count change under one lock, so reset() cannot fall between them. Packets
        // without a reply are not recorded.
        std::lock_guard guard(m_lock);
        m_names << name;
        ++m_queries;
    }
    return reply;
}

// An IPv4 packet read from the TUN device: a UDP query to our address's port 53 gets its
// reply in a packet back the other way (no UDP checksum, which IPv4 allows).
std::optional<QByteArray> DnsResponder::answerPacket(const QByteArray& packet)
{
    if (packet.size() < kIpv4HeaderBytes + kUdpHeaderBytes || (quint8(packet.at(0)) >> 4) != 4)
        return std::nullopt;
    // The low four bits give the header length in 32-bit words, so 0x45 means 20 bytes. Options
    // make it longer, hence the second size check below.
    const int ipHeader = (quint8(packet.at(0)) & 0x0f) * 4;
    if (quint8(packet.at(9)) != kUdp || read32(packet, 16) != m_address ||
        packet.size() < ipHeader + kUdpHeaderBytes || read16(packet, ipHeader + 2) != kDnsPort)
        return std::nullopt;
    const auto reply = answerQuery(packet.mid(ipHeader + kUdpHeaderBytes));
    if (!reply)
        return std::nullopt;
    QByteArray ip;
    append16(&ip, 0x4500);
    append16(&ip, quint16(kIpv4HeaderBytes + kUdpHeaderBytes + reply->size()));
    append32(&ip, 0); // identification, flags, fragment offset
    ip.append(char(64));
    ip.append(char(kUdp));
    append16(&ip, 0);
    append32(&ip, m_address);
    append32(&ip, read32(packet, 12));
    // Summed while the checksum field is still zero, then written into that field at bytes 10 and
    // 11.
    const quint16 checksum = ipChecksum(ip);
    ip[10] = char(checksum >> 8);
    ip[11] = char(checksum & 0xff);
    QByteArray udp;
    append16(&udp, kDnsPort);
    // The query's source port becomes the destination, as its source address did above.
    append16(&udp, read16(packet, ipHeader));
    append16(&udp, quint16(kUdpHeaderBytes + reply->size()));
    append16(&udp, 0);
    return ip + udp + *reply;
}

void DnsResponder::serve()
{
    char buffer[2048];
    while (!m_stop) {
        pollfd p{m_fd, POLLIN, 0};
        // A timeout, or a wait interrupted by a signal, goes back to the loop condition, which is
        // how the stop flag gets noticed.
        if (::poll(&p, 1, kPollMs) <= 0)
            continue;
        if (m_tun) {
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            if (got <= 0)
                continue;
            if (const auto reply = answerPacket(QByteArray(buffer, int(got))))
                (void)!::write(m_fd, reply->constData(), size_t(reply->size()));
            continue;
        }
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got = ::recvfrom(m_fd, buffer, sizeof buffer, 0,
                                       reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got <= 0)
            continue;
        if (const auto reply = answerQuery(QByteArray(buffer, int(got))))
            ::sendto(m_fd, reply->constData(), size_t(reply->size()), 0,
                     reinterpret_cast<const sockaddr*>(&from), fromLength);
    }
}

} // namespace lumvex::test
