#include "platform/linux/netlink.h"

#include <cerrno>
#include <cstring>
#include <linux/rtnetlink.h>
#include <netlink/msg.h>
#include <netlink/netlink.h>
#include <netlink/socket.h>

namespace lumvex::platform {

namespace {

// Flags of a route or next hop that a new route may carry.
constexpr unsigned kReplayableFlags = RTNH_F_ONLINK | RTNH_F_PERVASIVE;

// The kernel reports errors negated: -17 is stored as 17, EEXIST.
int keepErrno(sockaddr_nl*, nlmsgerr* error, void* arg)
{
    *static_cast<int*>(arg) = -error->error;
    return NL_STOP;
}

int collect(nl_msg* msg, void* arg)
{
    nlmsghdr* header = nlmsg_hdr(msg);
    // A deep copy is needed, since libnl frees the message after the callback.
    static_cast<QList<QByteArray>*>(arg)->append(
        QByteArray(static_cast<const char*>(nlmsg_data(header)), nlmsg_datalen(header)));
    return NL_OK;
}

} // namespace

NetlinkSocket::NetlinkSocket()
{
    m_sock = nl_socket_alloc();
    if (!m_sock)
        return;
    if (nl_connect(m_sock, NETLINK_ROUTE) < 0) {
        nl_socket_free(m_sock);
        m_sock = nullptr;
    }
}

NetlinkSocket::~NetlinkSocket()
{
    if (m_sock)
        nl_socket_free(m_sock);
}

std::optional<QList<QByteArray>> NetlinkSocket::dumpRoutes(int family)
{
    if (!m_sock)
        return std::nullopt;
    rtmsg request{};
    request.rtm_family = static_cast<unsigned char>(family);
    if (nl_send_simple(m_sock, RTM_GETROUTE, NLM_F_DUMP, &request, sizeof request) < 0)
        return std::nullopt;
    QList<QByteArray> payloads;
    // nl_socket_get_cb() hands out a reference of its own; kept, the socket's callbacks
    // (and with them a part of the socket) outlive it.
    nl_cb* own = nl_socket_get_cb(m_sock);
    nl_cb* cb = nl_cb_clone(own);
    nl_cb_put(own);
    if (!cb)
        return std::nullopt;
    nl_cb_set(cb, NL_CB_VALID, NL_CB_CUSTOM, collect, &payloads);
    const int result = nl_recvmsgs(m_sock, cb);
    nl_cb_put(cb);
    if (result < 0)
        return std::nullopt;
    return payloads;
}

int NetlinkSocket::request(int type, int flags, const QByteArray& payload)
{
    nl_msg* msg = nlmsg_alloc_simple(type, flags);
    if (!msg)
        return ENOMEM;
    // Copies the payload into the message, so the caller's bytes need not outlive the call.
    if (nlmsg_append(msg, const_cast<char*>(payload.constData()), size_t(payload.size()),
                     NLMSG_ALIGNTO) < 0) {
        nlmsg_free(msg);
        return ENOMEM;
    }
    return send(msg);
}

int NetlinkSocket::send(nl_msg* msg)
{
    return send(msg, nullptr);
}

int NetlinkSocket::send(nl_msg* msg, QList<QByteArray>* echoed)
{
    if (!m_sock) {
        nlmsg_free(msg);
        return ENOTCONN;
    }
    int kernelError = 0;
    nl_socket_modify_err_cb(m_sock, NL_CB_CUSTOM, keepErrno, &kernelError);
    const int sent = nl_send_auto(m_sock, msg);
    nlmsg_free(msg);
    if (sent < 0)
        return EIO;
    if (echoed)
        nl_socket_modify_cb(m_sock, NL_CB_VALID, NL_CB_CUSTOM, collect, echoed);
    const int acked = nl_wait_for_ack(m_sock);
    if (echoed)
        nl_socket_modify_cb(m_sock, NL_CB_VALID, NL_CB_DEFAULT, nullptr, nullptr);
    nl_socket_modify_err_cb(m_sock, NL_CB_DEFAULT, nullptr, nullptr);
    if (kernelError != 0)
        return kernelError;
    return acked < 0 ? EIO : 0;
}

QByteArray RouteForReplay(const QByteArray& payload)
{
    // Too short to hold a route header, so there is nothing to clean.
    if (payload.size() < qsizetype(NLMSG_ALIGN(sizeof(rtmsg))))
        return payload;
    QByteArray out = payload.left(NLMSG_ALIGN(sizeof(rtmsg)));
    auto* rtm = reinterpret_cast<rtmsg*>(out.data());
    // For example, 0x14 (on-link and link down) becomes 0x04, on-link alone.
    rtm->rtm_flags &= kReplayableFlags;

    int left = int(payload.size() - NLMSG_ALIGN(sizeof(rtmsg)));
    auto* attr = reinterpret_cast<const rtattr*>(payload.constData() + NLMSG_ALIGN(sizeof(rtmsg)));
    for (; RTA_OK(attr, left); attr = RTA_NEXT(attr, left)) {
        if (attr->rta_type == RTA_CACHEINFO)
            continue;
        const qsizetype start = out.size();
        // Copied with its padding: a length of 5 takes 8 bytes, which keeps the next attribute
        // aligned.
        out.append(reinterpret_cast<const char*>(attr), RTA_ALIGN(attr->rta_len));
        if (attr->rta_type != RTA_MULTIPATH)
            continue;
        // Clear the kernel-only flags of each next hop inside the copy.
        char* data = out.data() + start + RTA_LENGTH(0);
        // The hop pointer is taken after the append, which may move the buffer. The loop edits the
        // copy and leaves the caller's payload unchanged.
        int hops = int(attr->rta_len - RTA_LENGTH(0));
        auto* hop = reinterpret_cast<rtnexthop*>(data);
        while (RTNH_OK(hop, hops)) {
            hop->rtnh_flags &= kReplayableFlags;
            hops -= RTNH_ALIGN(hop->rtnh_len);
            hop = RTNH_NEXT(hop);
        }
    }
    return out;
}

} // namespace lumvex::platform
