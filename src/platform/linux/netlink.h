#pragma once

#include <QByteArray>
#include <QList>
#include <optional>

struct nl_sock;
struct nl_msg;

namespace lumvex::platform {

// One rtnetlink socket of the calling thread's network namespace (the namespace is fixed
// when the socket is made).
class NetlinkSocket
{
public:
    NetlinkSocket();
    ~NetlinkSocket();
    NetlinkSocket(const NetlinkSocket&) = delete;
    NetlinkSocket& operator=(const NetlinkSocket&) = delete;

    bool ok() const { return m_sock != nullptr; }
    nl_sock* get() const { return m_sock; }

    // Dumps the routes of an address family: the payload (struct rtmsg and attributes)
    // of each message. std::nullopt when the kernel cannot be asked.
    std::optional<QList<QByteArray>> dumpRoutes(int family);
    // Sends one request and waits for the kernel's answer: 0 or the errno it reported.
    int request(int type, int flags, const QByteArray& payload);
    // As request(), for a message already built; takes ownership of msg.
    int send(nl_msg* msg);
    // As send(), for a request with NLM_F_ECHO: the payloads of the messages the kernel
    // sends back before its answer go to `echoed`.
    int send(nl_msg* msg, QList<QByteArray>* echoed);

private:
    nl_sock* m_sock = nullptr;
};

// A dumped route payload made fit to be sent back as a new route: the cache information
// goes, and the flags only the kernel sets (dead, link down, offload) are cleared, in the
// route and in each of its next hops.
QByteArray RouteForReplay(const QByteArray& payload);

} // namespace lumvex::platform
