/*
 * Answers pings written to a TUN device, using two threads. The reader turns each matching echo
 * request into a finished reply and queues it with the time it is due; the writer sleeps until the
 * earliest one is due and sends it. One mutex guards the queue, the settings and the counters, and
 * a condition variable tells the writer of new replies or the end. The reader waits in poll()
 * instead, so stopping it takes a separate eventfd.
 */
#include "tunechoresponder.h"

#include "netnamespace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace lumvex::test {

namespace {

using namespace std::chrono;

// The Internet checksum: 16-bit big-endian words added, carries folded back in, the result
// inverted. For words ffff and 0003 the sum 10002 folds to 0003 and gives fffc. An odd last byte
// counts as the high half of a word.
quint16 checksum(const unsigned char* data, size_t size)
{
    quint32 sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += quint32(data[i]) << 8 | data[i + 1];
    if (size % 2)
        sum += quint32(data[size - 1]) << 8;
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return quint16(~sum);
}

void put16(unsigned char* at, quint16 value)
{
    at[0] = value >> 8;
    at[1] = value & 0xff;
}

} // namespace

TunEchoResponder::TunEchoResponder(const NetNamespace& ns, const QString& device, int net)
    : m_net(net)
{
    m_fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    ifreq request{};
    // IFF_NO_PI leaves out the extra packet header, so byte 0 of each read is the start of the IP
    // header, as readLoop() assumes.
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    const QByteArray name = device.toLatin1();
    // The request is zeroed and one byte is held back, so even a cut-off name stays terminated.
    std::strncpy(request.ifr_name, name.constData(), IFNAMSIZ - 1);
    if (m_fd < 0 || ::ioctl(m_fd, TUNSETIFF, &request) != 0) {
        std::fprintf(stderr, "FATAL: cannot create TUN device %s\n", name.constData());
        std::_Exit(1);
    }
    m_stopFd = ::eventfd(0, EFD_CLOEXEC);
    ns.ip({QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.%1.0.1/24").arg(net),
           QStringLiteral("dev"), device});
    ns.ip({QStringLiteral("link"), QStringLiteral("set"), device, QStringLiteral("up")});
    // The threads start last, once both descriptors exist and the device is up.
    m_reader = std::thread(&TunEchoResponder::readLoop, this);
    m_writer = std::thread(&TunEchoResponder::writeLoop, this);
}

TunEchoResponder::~TunEchoResponder()
{
    {
        // Set under the lock, so the writer cannot miss it between testing the flag and going to
        // sleep.
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    const quint64 one = 1;
    (void)!::write(m_stopFd, &one, sizeof one);
    // Both threads must be gone before the descriptors they use are closed.
    m_reader.join();
    m_writer.join();
    ::close(m_stopFd);
    ::close(m_fd);
}

QString TunEchoResponder::address(int host) const
{
    return QStringLiteral("10.%1.0.%2").arg(m_net).arg(host);
}

void TunEchoResponder::setDelay(int host, microseconds delay)
{
    const std::lock_guard lock(m_mutex);
    // Affects requests handled from now on; replies already queued keep their due time.
    m_delays.insert(host, delay);
}

void TunEchoResponder::setSilent(int host, bool silent)
{
    const std::lock_guard lock(m_mutex);
    m_silent.insert(host, silent);
}

TunEchoResponder::Seen TunEchoResponder::lastRequest() const
{
    const std::lock_guard lock(m_mutex);
    return m_last;
}

int TunEchoResponder::answered() const
{
    const std::lock_guard lock(m_mutex);
    return m_answered;
}

void TunEchoResponder::readLoop()
{
    std::vector<unsigned char> buffer(65536);
    for (;;) {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN))
            return;
        const ssize_t got = ::read(m_fd, buffer.data(), buffer.size());
        const auto arrived = steady_clock::now();
        // 28 bytes are the smallest IPv4 header (20) plus the ICMP header (8). Byte 9 is the
        // protocol, 1 for ICMP.
        if (got < 28 || (buffer[0] >> 4) != 4 || buffer[9] != 1)
            continue;
        // The low four bits count 4-byte words: 0x45 gives 5 * 4 = 20 bytes.
        const size_t ipHeader = (buffer[0] & 0x0f) * 4u;
        if (static_cast<size_t>(got) < ipHeader + 8 || buffer[ipHeader] != 8)
            continue;
        const int host = buffer[19];
        if (buffer[16] != 10 || buffer[17] != m_net || buffer[18] != 0)
            continue;

        std::vector<unsigned char> reply(buffer.begin(), buffer.begin() + got);
        // Swaps source (bytes 12 to 15) and destination (16 to 19).
        std::swap_ranges(reply.begin() + 12, reply.begin() + 16, reply.begin() + 16);
        reply[8] = 64;
        // The checksum field is part of the summed data, so it must be zero first; the same holds
        // for ICMP below.
        reply[10] = reply[11] = 0;
        put16(&reply[10], checksum(reply.data(), ipHeader));
        unsigned char* icmp = reply.data() + ipHeader;
        // Type 0 is an echo reply. Identifier, sequence number and data stay as sent, so the
        // sender can match it.
        icmp[0] = 0;
        icmp[2] = icmp[3] = 0;
        put16(icmp + 2, checksum(icmp, reply.size() - ipHeader));

        {
            const std::lock_guard lock(m_mutex);
            // Recorded before the silence test, so unanswered requests count as seen too. An
            // 84-byte packet with a 20-byte header has 56 data bytes.
            m_last = {buffer[8], static_cast<int>(got - ipHeader - 8)};
            if (m_silent.value(host, false))
                continue;
            m_queue.push({arrived + m_delays.value(host, microseconds(0)), std::move(reply)});
        }
        m_changed.notify_all();
    }
}

void TunEchoResponder::writeLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Replies still queued at the stop are dropped.
        if (m_stop)
            return;
        if (m_queue.empty()) {
            m_changed.wait(lock);
            continue;
        }
        const auto due = m_queue.top().due;
        if (steady_clock::now() < due) {
            // A wake-up may mean an earlier reply or the stop, so the loop looks at everything
            // again.
            m_changed.wait_until(lock, due);
            continue;
        }
        Pending next = m_queue.top();
        m_queue.pop();
        ++m_answered;
        // Unlocked during the write, so the reader and the setters need not wait for it.
        lock.unlock();
        (void)!::write(m_fd, next.packet.data(), next.packet.size());
        lock.lock();
    }
}

} // namespace lumvex::test
