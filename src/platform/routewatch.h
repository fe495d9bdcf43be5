#pragma once

#include <functional>

namespace lumvex::platform {

// Tells when the machine's routing tables or links may have changed: a route added or
// deleted (IPv4 or IPv6, any table) or a link that came, went, or went up or down. It says
// only that something changed, never what: the listener reads the tables again. Several
// changes close together may come as one call; a lost notification (the kernel's queue
// overran) comes as a call too, so nothing is missed.
//
// `changed` runs on the thread that called start(), from its event loop.
class RouteWatch
{
public:
    virtual ~RouteWatch() = default;

    // Starts watching (again); false when the system cannot be watched.
    virtual bool start(std::function<void()> changed) = 0;
    virtual void stop() = 0;
    virtual bool watching() const = 0;
};

} // namespace lumvex::platform
