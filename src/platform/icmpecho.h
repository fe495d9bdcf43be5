#pragma once

#include <QString>
#include <atomic>
#include <chrono>

namespace lumvex::platform {

// One ICMP echo request ("ping") to an IPv4 host.
struct EchoRequest
{
    // Dotted IPv4 address, or a host name that is resolved (IPv4 only) first.
    QString host;
    // Data bytes after the 8-byte ICMP header.
    int payloadSize = 56;
    // Time to live of the request.
    int ttl = 64;
    // How long to wait for the reply, counted from the moment the request is sent.
    int timeoutMs = 4000;
    // When set, the wait ends early (status Cancelled) soon after the flag turns true.
    const std::atomic<bool>* cancel = nullptr;
};

struct EchoResult
{
    enum class Status {
        Reply,       // one matching echo reply arrived; rtt holds the round-trip time
        TimedOut,    // no reply within the time-out; rtt holds the time waited
        Unresolved,  // the host name could not be resolved to an IPv4 address
        Unavailable, // this process may not send echo requests at all (see detail)
        Failed,      // the request could not be sent (no route, network down, ...)
        Cancelled,   // the request's cancel flag ended the wait
    };

    Status status = Status::Failed;
    std::chrono::nanoseconds rtt{0};
    // For the errors: what went wrong, in English, for logs and for the user message
    // that explains why latencies cannot be measured.
    QString detail;

    bool isError() const { return status != Status::Reply && status != Status::TimedOut; }
    // Whole milliseconds of rtt, truncated.
    qint64 rttMs() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(rtt).count();
    }
};

// Sends echo requests and waits for their replies.
//
// Contract:
// - echo() blocks the calling thread until the reply, the time-out, an error or the
//   cancel flag; it may be called from many threads at once. Each call sends exactly one
//   request and accepts only the reply to that request: replies to other concurrent calls
//   and to other programs' pings are never taken for it.
// - The round-trip time runs from just before the request leaves to the moment the reply
//   was received (the kernel's receive time where available), not to the moment this
//   call got around to reading it.
// - When the process may not send echo requests at all, every call returns Unavailable
//   at once, with detail saying why.
class IcmpEcho
{
public:
    virtual ~IcmpEcho() = default;
    virtual EchoResult echo(const EchoRequest& request) = 0;
};

} // namespace lumvex::platform
