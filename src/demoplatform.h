#pragma once

#include "app/application.h"

#include <QString>
#include <memory>
#include <optional>

namespace lumvex {

namespace platform {
class SimDialer;
class SimDnsConfig;
class SimIcmpEcho;
class SimNetwork;
class SimRegistry;
} // namespace platform

// The demo's machine, all in memory: settings and stored secrets, echo replies, one
// routing table with its adapters, DNS, browser traces, the L2TP preparation, and dials
// that follow the demo back end's dial script. Nothing of it touches the real machine.
// The desktop's own parts (the hotkey, the termination requests) are the caller's choice.
struct DemoPlatform
{
    PlatformServices services;
    // The parts above, for the caller to arrange or watch; they live as long as the
    // services do.
    platform::SimRegistry* registry = nullptr;
    platform::SimIcmpEcho* echo = nullptr;
    std::shared_ptr<platform::SimNetwork> network;
    platform::SimDnsConfig* dns = nullptr;
    platform::SimDialer* dialer = nullptr;
};

// Nothing (and the reason in `error`) when the dial script cannot be read.
// `l2tpPrepareMs` is how long the first-use L2TP preparation takes.
std::optional<DemoPlatform> MakeDemoPlatform(QString* error, int l2tpPrepareMs = 0);

} // namespace lumvex
