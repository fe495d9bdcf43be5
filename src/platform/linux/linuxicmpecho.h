#pragma once

#include "platform/icmpecho.h"

namespace lumvex::platform {

// Echo requests through the kernel's ICMP sockets.
//
// Each call opens its own socket, so concurrent calls never share state. The preferred
// socket is an ICMP datagram socket ("ping socket"), which needs no privilege when the
// process's group lies in net.ipv4.ping_group_range; the kernel hands it only the replies
// to its own identifier. Otherwise a raw ICMP socket is used (root or CAP_NET_RAW); it
// sees every echo reply of the machine, so a socket filter and a check of the sender,
// identifier, sequence number and a random cookie in the data keep only ours.
//
// The send time is read from the real-time clock just before the request leaves; the
// receive time is the kernel's timestamp of the reply (SO_TIMESTAMPNS, same clock), so
// the time a busy thread takes to get to the reply does not count.
class LinuxIcmpEcho final : public IcmpEcho
{
public:
    enum class SocketKind {
        Automatic, // datagram socket where allowed, else raw
        Datagram,  // datagram socket only
        Raw,       // raw socket only
    };

    explicit LinuxIcmpEcho(SocketKind kind = SocketKind::Automatic);

    EchoResult echo(const EchoRequest& request) override;

private:
    SocketKind m_kind;
};

} // namespace lumvex::platform
