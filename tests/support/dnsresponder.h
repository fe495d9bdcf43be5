#pragma once

#include <QHostAddress>
#include <QStringList>
#include <atomic>
#include <mutex>
#include <thread>

namespace lumvex::test {

// A small DNS server on UDP port 53 of one address: it answers every A query with
// `answer` (other types with no records) and counts what it was asked. It serves from a
// thread of its own, so that a caller blocked in a call that leads to a lookup still gets
// its answer. The socket is made in the network namespace of the calling thread.
class DnsResponder
{
public:
    DnsResponder(const QHostAddress& address, const QHostAddress& answer);
    ~DnsResponder();
    DnsResponder(const DnsResponder&) = delete;
    DnsResponder& operator=(const DnsResponder&) = delete;

    int queries() const { return m_queries.load(); }
    // The names asked so far, in order.
    QStringList names() const;
    void reset();

private:
    void serve();

    int m_fd = -1;
    quint32 m_answer = 0;
    std::atomic<int> m_queries{0};
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock;
    QStringList m_names;
    std::thread m_thread;
};

} // namespace lumvex::test
