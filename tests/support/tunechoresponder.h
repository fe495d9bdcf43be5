#pragma once

#include <QHash>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace lumvex::test {

class NetNamespace;

// Stands in for distant servers: a TUN device whose far side answers ICMP echo requests
// after a set delay per destination address (there is no netem on every kernel).
//
// The device is made in the network namespace of the calling thread, which must be
// `ns` (see NetNamespace::enter); it gets the address 10.<net>.0.1/24, and every other
// address of that /24 answers after its delay (default: none), or never when silent.
class TunEchoResponder
{
public:
    TunEchoResponder(const NetNamespace& ns, const QString& device, int net);
    ~TunEchoResponder();
    TunEchoResponder(const TunEchoResponder&) = delete;
    TunEchoResponder& operator=(const TunEchoResponder&) = delete;

    // Dotted address of host number `host` of the device's /24 (1 is the device's own).
    QString address(int host) const;
    void setDelay(int host, std::chrono::microseconds delay);
    void setSilent(int host, bool silent = true);
    // Echo requests answered so far.
    int answered() const;
    // The last echo request seen: its time to live and number of data bytes.
    struct Seen
    {
        int ttl = 0;
        int dataBytes = 0;
    };
    Seen lastRequest() const;

private:
    struct Pending
    {
        std::chrono::steady_clock::time_point due;
        std::vector<unsigned char> packet;
        bool operator>(const Pending& other) const { return due > other.due; }
    };

    void readLoop();
    void writeLoop();

    int m_net;
    int m_fd = -1;
    int m_stopFd = -1;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QHash<int, std::chrono::microseconds> m_delays;
    QHash<int, bool> m_silent;
    std::priority_queue<Pending, std::vector<Pending>, std::greater<>> m_queue;
    bool m_stop = false;
    int m_answered = 0;
    Seen m_last;
    std::thread m_reader;
    std::thread m_writer;
};

} // namespace lumvex::test
