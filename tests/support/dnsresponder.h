#pragma once

#include <QHostAddress>
#include <QStringList>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

namespace lumvex::test {

// A small DNS server on UDP port 53 of one address: it answers every A query with
// `answer` (other types with no records) and counts what it was asked. It serves from a
// thread of its own, so that a caller blocked in a call that leads to a lookup still gets
// its answer. The socket is made in the network namespace of the calling thread.
//
// Behind a TUN device instead (TunPeer): the device `tunName` is made in the calling
// thread's namespace, a point-to-point link as a dialled PPP interface is, and the server
// is the far end at `address`: the responder reads the device's IPv4 packets and answers
// UDP queries to that address's port 53 through it. The link has its carrier while the
// responder lives.
class DnsResponder
{
public:
    struct TunPeer
    {
        QString tunName;
    };

    DnsResponder(const QHostAddress& address, const QHostAddress& answer);
    DnsResponder(const TunPeer& tun, const QHostAddress& address, const QHostAddress& answer);
    ~DnsResponder();
    DnsResponder(const DnsResponder&) = delete;
    DnsResponder& operator=(const DnsResponder&) = delete;

    int queries() const { return m_queries.load(); }
    // The names asked so far, in order.
    QStringList names() const;
    void reset();

    // The reply to a DNS query (std::nullopt for a packet that is none); *name is the
    // name asked.
    static std::optional<QByteArray> Reply(const QByteArray& query, quint32 answer, QString* name);

private:
    void serve();
    std::optional<QByteArray> answerPacket(const QByteArray& packet);
    std::optional<QByteArray> answerQuery(const QByteArray& query);

    int m_fd = -1;
    bool m_tun = false;
    quint32 m_address = 0;
    quint32 m_answer = 0;
    std::atomic<int> m_queries{0};
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock;
    QStringList m_names;
    std::thread m_thread;
};

} // namespace lumvex::test
