/*
 * Sends one IPv4 ICMP echo request and blocks until its reply, the time-out, a cancel or an error.
 * echo() resolves the host, opens a socket, builds a packet with an identifier, a sequence number
 * and a random cookie, and then polls until a packet matches them. Whether openSocket() gave a
 * datagram or a raw socket steers the later steps: a raw one needs a filter, delivers the IP
 * header and has its identifier checked. Each call has its own socket; the sequence counter shared
 * between calls is atomic.
 */
#include "platform/linux/linuxicmpecho.h"

#include <QRandomGenerator>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <linux/filter.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace lumvex::platform {

namespace {

using namespace std::chrono;

constexpr int kIcmpHeaderSize = 8;
constexpr int kCookieSize = 8;
// This makes 65499 bytes. With the ICMP header and a 20-byte IP header the packet has 65527,
// within IPv4's limit of 65535.
constexpr int kMaxPayloadSize = 65507 - kIcmpHeaderSize;
// How often a wait looks at the request's cancel flag.
constexpr int kCancelCheckMs = 100;

// Closes its descriptor on each way out of echo(). Copying is ruled out because two owners would
// close the same number twice.
class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

EchoResult error(EchoResult::Status status, const QString& detail)
{
    EchoResult result;
    result.status = status;
    result.detail = detail;
    return result;
}

QString errnoText(const char* what, int err)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(strerror(err)));
}

// Fills out on success and detail on failure. A dotted address is taken as it is, without a name
// lookup; for a name the first IPv4 address found is used.
bool resolve(const QString& host, in_addr& out, QString& detail)
{
    const QByteArray name = host.trimmed().toUtf8();
    if (name.isEmpty()) {
        detail = QStringLiteral("no address");
        return false;
    }
    if (::inet_pton(AF_INET, name.constData(), &out) == 1)
        return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_RAW;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(name.constData(), nullptr, &hints, &found);
    if (rc != 0 || found == nullptr) {
        detail = QStringLiteral("cannot resolve %1: %2")
                     .arg(host, QString::fromLocal8Bit(gai_strerror(rc)));
        return false;
    }
    out = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return true;
}

// The Internet checksum: the one's complement of the sum of the big-endian 16-bit words. For 08 00
// 00 00 00 01 00 02 the sum is 0x0803 and the result 0xf7fc. An odd last byte counts as the high
// half of a word.
quint16 checksum(const unsigned char* data, size_t size)
{
    quint32 sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += quint32(data[i]) << 8 | data[i + 1];
    if (size % 2)
        sum += quint32(data[size - 1]) << 8;
    // Adding the carry can carry again, hence the loop: 0x1ffff gives 0x10000 and then 1.
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return quint16(~sum);
}

// Writes network byte order whatever the machine's own order is.
void put16(unsigned char* at, quint16 value)
{
    at[0] = value >> 8;
    at[1] = value & 0xff;
}

quint16 get16(const unsigned char* at)
{
    return quint16(at[0] << 8 | at[1]);
}

// Keeps only echo replies with our identifier and sequence number on a raw socket, whose
// packets start with the IP header.
bool attachReplyFilter(int fd, quint16 id, quint16 sequence)
{
    // The last two numbers of a jump say how many instructions to skip when the test holds or
    // fails. 5, 3 and 1 all lead to the final statement, which drops the packet. Halfword loads
    // give host order, so id and sequence are compared as they are.
    sock_filter code[] = {
        BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0), // x := IP header length
        BPF_STMT(BPF_LD | BPF_B | BPF_IND, 0),  // a := ICMP type
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP_ECHOREPLY, 0, 5),
        BPF_STMT(BPF_LD | BPF_H | BPF_IND, 4), // a := identifier
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, id, 0, 3),
        BPF_STMT(BPF_LD | BPF_H | BPF_IND, 6), // a := sequence number
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, sequence, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, 0xffffffffu),
        BPF_STMT(BPF_RET | BPF_K, 0),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
    return ::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0;
}

struct Opened
{
    int fd = -1;
    bool raw = false;
    int err = 0;
};

// Tries the datagram socket first unless Raw is asked for, as it needs no root rights. A lack of
// descriptors or memory is returned at once, since a raw socket would meet it too. When both fail,
// err is that of the raw attempt.
Opened openSocket(LinuxIcmpEcho::SocketKind kind)
{
    int datagramErr = 0;
    if (kind != LinuxIcmpEcho::SocketKind::Raw) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd >= 0)
            return {fd, false, 0};
        datagramErr = errno;
        if (kind == LinuxIcmpEcho::SocketKind::Datagram || datagramErr == EMFILE ||
            datagramErr == ENFILE || datagramErr == ENOMEM || datagramErr == ENOBUFS)
            return {-1, false, datagramErr};
    }
    const int fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd >= 0)
        return {fd, true, 0};
    return {-1, true, errno};
}

// Errors meaning that this kind of socket is not to be had here; echo() reports them as
// Unavailable instead of Failed.
bool isPermissionError(int err)
{
    return err == EPERM || err == EACCES || err == EPROTONOSUPPORT || err == EAFNOSUPPORT ||
           err == ESOCKTNOSUPPORT;
}

// One moment on two clocks: the real-time one to compare with the kernel's packet time stamps, the
// steady one for the deadline and as a check on the first.
struct Clock
{
    timespec real{};
    steady_clock::time_point steady;

    static Clock now()
    {
        Clock c;
        ::clock_gettime(CLOCK_REALTIME, &c.real);
        c.steady = steady_clock::now();
        return c;
    }
};

// The nanosecond part may be negative and still adds up: from 1.9 s to 2.1 s is 1 s less 0.8 s, so
// 0.2 s.
nanoseconds between(const timespec& from, const timespec& to)
{
    return seconds(to.tv_sec - from.tv_sec) + nanoseconds(to.tv_nsec - from.tv_nsec);
}

} // namespace

LinuxIcmpEcho::LinuxIcmpEcho(SocketKind kind) : m_kind(kind) {}

EchoResult LinuxIcmpEcho::echo(const EchoRequest& request)
{
    in_addr target{};
    QString detail;
    if (!resolve(request.host, target, detail))
        return error(EchoResult::Status::Unresolved, detail);

    const Opened opened = openSocket(m_kind);
    if (opened.fd < 0) {
        if (isPermissionError(opened.err))
            return error(EchoResult::Status::Unavailable,
                         QStringLiteral("ICMP datagram sockets are not allowed for this "
                                        "process's group (net.ipv4.ping_group_range) and raw "
                                        "sockets need root or CAP_NET_RAW"));
        return error(EchoResult::Status::Failed, errnoText("socket", opened.err));
    }
    const Fd sock(opened.fd);

    const int ttl = std::clamp(request.ttl, 1, 255);
    // Makes the kernel attach its receive time to each packet, which the loop below reads from the
    // control data. It is set before sending so that the reply carries it.
    const int on = 1;
    if (::setsockopt(sock.get(), IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0 ||
        ::setsockopt(sock.get(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0)
        return error(EchoResult::Status::Failed, errnoText("setsockopt", errno));

    // Identifier, sequence number and cookie of this request. A datagram socket replaces
    // the identifier with its own and receives only replies carrying it.
    static std::atomic<quint16> nextSequence{
        static_cast<quint16>(QRandomGenerator::global()->generate())};
    const quint16 id = static_cast<quint16>(QRandomGenerator::global()->generate());
    // Calls running at once get different numbers; after 65535 the counter goes on at 0.
    const quint16 sequence = nextSequence.fetch_add(1, std::memory_order_relaxed);
    const quint64 cookieValue = QRandomGenerator::global()->generate64();
    unsigned char cookie[kCookieSize];
    std::memcpy(cookie, &cookieValue, kCookieSize);

    const int payloadSize = std::clamp(request.payloadSize, 0, kMaxPayloadSize);
    // A payload shorter than the cookie carries just its first bytes: 5 bytes of payload hold 5 of
    // cookie. With none, a reply is told apart by its numbers alone.
    const int cookieSize = std::min(payloadSize, kCookieSize);
    std::vector<unsigned char> packet(kIcmpHeaderSize + payloadSize);
    packet[0] = ICMP_ECHO;
    packet[1] = 0;
    put16(&packet[4], id);
    put16(&packet[6], sequence);
    std::memcpy(&packet[kIcmpHeaderSize], cookie, cookieSize);
    // The filler follows the index and wraps at 256; a 10-byte payload ends in 0x18 0x19.
    for (int i = cookieSize; i < payloadSize; ++i)
        packet[kIcmpHeaderSize + i] = static_cast<unsigned char>(0x10 + i);
    // Computed last, while the checksum field itself still holds the zeros the vector was created
    // with.
    put16(&packet[2], checksum(packet.data(), packet.size()));

    // Attached before the request goes out. Packets queued before this moment may still be read,
    // so the loop repeats the checks.
    if (opened.raw && !attachReplyFilter(sock.get(), id, sequence))
        return error(EchoResult::Status::Failed, errnoText("SO_ATTACH_FILTER", errno));

    // Connecting also makes the kernel drop packets from other senders.
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr = target;
    if (::connect(sock.get(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0)
        return error(EchoResult::Status::Failed, errnoText("connect", errno));

    const Clock sent = Clock::now();
    if (::send(sock.get(), packet.data(), packet.size(), 0) < 0)
        return error(EchoResult::Status::Failed, errnoText("send", errno));
    // A negative time-out counts as 0.
    const auto deadline = sent.steady + milliseconds(std::max(0, request.timeoutMs));

    // 60 bytes is the longest IPv4 header, so a reply of the request's size fits whole on a raw
    // socket too.
    std::vector<unsigned char> buffer(60 + kIcmpHeaderSize + payloadSize);
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec)) + 64];
    for (;;) {
        // Checked first in each round, so a cancel wins even over a reply that is already waiting.
        if (request.cancel && request.cancel->load())
            return error(EchoResult::Status::Cancelled, QStringLiteral("cancelled"));
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
        if (left.count() < 0) {
            EchoResult timedOut;
            timedOut.status = EchoResult::Status::TimedOut;
            timedOut.rtt = duration_cast<nanoseconds>(steady_clock::now() - sent.steady);
            return timedOut;
        }
        // The cast drops fractions: with 0.4 ms left it gives 0, and poll() would return at once
        // over and over. The extra millisecond lets it sleep.
        int waitMs = static_cast<int>(left.count()) + 1;
        if (request.cancel)
            waitMs = std::min(waitMs, kCancelCheckMs);
        pollfd pfd{sock.get(), POLLIN, 0};
        const int ready = ::poll(&pfd, 1, waitMs);
        if (ready < 0 && errno != EINTR)
            return error(EchoResult::Status::Failed, errnoText("poll", errno));
        // Neither a signal nor the end of a short wait is a time-out; the top of the loop decides
        // that.
        if (ready <= 0)
            continue;

        iovec io{buffer.data(), buffer.size()};
        msghdr msg{};
        msg.msg_iov = &io;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        // poll() can report a packet that is gone by the time it is read. MSG_DONTWAIT keeps the
        // call from blocking past the deadline or a cancel.
        const ssize_t got = ::recvmsg(sock.get(), &msg, MSG_DONTWAIT);
        if (got < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            // An ICMP error queued for the socket (unreachable, TTL exceeded) is not a
            // reply; keep waiting until the time-out like any lost request.
            if (errno == EHOSTUNREACH || errno == ENETUNREACH || errno == ECONNREFUSED ||
                errno == EHOSTDOWN)
                continue;
            return error(EchoResult::Status::Failed, errnoText("recvmsg", errno));
        }
        const Clock received = Clock::now();

        const unsigned char* icmp = buffer.data();
        size_t size = static_cast<size_t>(got);
        if (opened.raw) {
            // 20 bytes is the shortest IPv4 header; the test comes before the length and protocol
            // fields are read.
            if (size < 20)
                continue;
            // The low four bits count 32-bit words: 0x45 gives 5, so 20 bytes.
            const size_t headerSize = (buffer[0] & 0x0f) * 4u;
            if (buffer[9] != IPPROTO_ICMP || size < headerSize)
                continue;
            icmp += headerSize;
            size -= headerSize;
        }
        // The size test comes first so that the reads after it stay within what was received. The
        // identifier is compared on raw sockets only, because a datagram socket sends its own in
        // place of id.
        if (size < static_cast<size_t>(kIcmpHeaderSize + cookieSize) || icmp[0] != ICMP_ECHOREPLY ||
            icmp[1] != 0 || get16(icmp + 6) != sequence || (opened.raw && get16(icmp + 4) != id) ||
            std::memcmp(icmp + kIcmpHeaderSize, cookie, cookieSize) != 0)
            continue;

        const nanoseconds waited = duration_cast<nanoseconds>(received.steady - sent.steady);
        nanoseconds rtt = waited;
        // The kernel's stamp leaves out the time until this thread woke and read the packet. Sent
        // at 10.000 s, stamped at 10.012 s and read after 15 ms, the result is 12 ms; without a
        // stamp it is 15 ms.
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec stamp;
                std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
                const nanoseconds stamped = between(sent.real, stamp);
                // A step of the real-time clock in between would show as a time outside
                // [0, waited]; the steady clock's figure stands in then.
                if (stamped >= nanoseconds(0) && stamped <= waited)
                    rtt = stamped;
            }
        }
        EchoResult reply;
        reply.status = EchoResult::Status::Reply;
        reply.rtt = rtt;
        return reply;
    }
}

} // namespace lumvex::platform
