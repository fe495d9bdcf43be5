#include "dnsresponder.h"

#include <QtGlobal>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace lumvex::test {

namespace {

constexpr int kHeaderBytes = 12;
constexpr int kPollMs = 100;
constexpr quint16 kTypeA = 1;
constexpr quint16 kClassIn = 1;

quint16 read16(const QByteArray& b, int at)
{
    return quint16((quint8(b.at(at)) << 8) | quint8(b.at(at + 1)));
}

void append16(QByteArray* b, quint16 v)
{
    b->append(char(v >> 8));
    b->append(char(v & 0xff));
}

} // namespace

DnsResponder::DnsResponder(const QHostAddress& address, const QHostAddress& answer)
    : m_answer(answer.toIPv4Address())
{
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(53);
    sa.sin_addr.s_addr = htonl(address.toIPv4Address());
    const timeval timeout{0, kPollMs * 1000};
    if (m_fd < 0 || ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0 ||
        ::bind(m_fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0)
        qFatal("cannot listen for DNS on %s", qPrintable(address.toString()));
    m_thread = std::thread([this] { serve(); });
}

DnsResponder::~DnsResponder()
{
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

void DnsResponder::serve()
{
    char buffer[1500];
    while (!m_stop) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got = ::recvfrom(m_fd, buffer, sizeof buffer, 0,
                                       reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got < kHeaderBytes)
            continue;
        const QByteArray query(buffer, int(got));
        // The question: labels up to the root, then type and class.
        int at = kHeaderBytes;
        QStringList labels;
        while (at < query.size() && quint8(query.at(at)) != 0 && quint8(query.at(at)) < 64) {
            labels << QString::fromLatin1(query.mid(at + 1, quint8(query.at(at))));
            at += 1 + quint8(query.at(at));
        }
        if (at + 5 > query.size())
            continue;
        const int questionEnd = at + 5;
        const quint16 type = read16(query, at + 1);
        {
            std::lock_guard guard(m_lock);
            m_names << labels.join(QLatin1Char('.'));
            ++m_queries;
        }
        const bool answered = type == kTypeA;
        QByteArray reply = query.left(2);
        append16(&reply, 0x8180); // a response, recursion desired and available, no error
        append16(&reply, 1);
        append16(&reply, answered ? 1 : 0);
        append16(&reply, 0);
        append16(&reply, 0);
        reply += query.mid(kHeaderBytes, questionEnd - kHeaderBytes);
        if (answered) {
            append16(&reply, 0xc000 | kHeaderBytes); // the question's name
            append16(&reply, kTypeA);
            append16(&reply, kClassIn);
            append16(&reply, 0);
            append16(&reply, 1); // one second
            append16(&reply, 4);
            append16(&reply, quint16(m_answer >> 16));
            append16(&reply, quint16(m_answer & 0xffff));
        }
        ::sendto(m_fd, reply.constData(), size_t(reply.size()), 0,
                 reinterpret_cast<const sockaddr*>(&from), fromLength);
    }
}

} // namespace lumvex::test
