/*
 * Builds the demo's machine by filling a PlatformServices with simulated parts. The dial script is
 * parsed before anything is created, so a bad script ends the call with nothing half built. Parts
 * the caller may arrange or watch are noted in the result as plain pointers while the services
 * take ownership; the network is shared instead.
 */
#include "demoplatform.h"

#include "platform/sim/simautostart.h"
#include "platform/sim/simbrowsertraces.h"
#include "platform/sim/simdataprotection.h"
#include "platform/sim/simdialer.h"
#include "platform/sim/simdnsconfig.h"
#include "platform/sim/simicmpecho.h"
#include "platform/sim/siml2tpreadiness.h"
#include "platform/sim/simmachinefacts.h"
#include "platform/sim/simnetwork.h"
#include "platform/sim/simregistry.h"
#include "refserver/fixture.h"

namespace lumvex {

std::optional<DemoPlatform> MakeDemoPlatform(QString* error, int l2tpPrepareMs)
{
    const auto script = platform::ParseSimDialScript(refserver::Fixture::demoDialScript(), error);
    if (!script)
        return std::nullopt;

    DemoPlatform out;
    PlatformServices& services = out.services;
    auto registry = std::make_unique<platform::SimRegistry>();
    // The pointer has to be taken before the move below empties the local. The object itself stays
    // where it is on the heap, so the pointer remains good when the result is moved.
    out.registry = registry.get();
    services.registry = std::move(registry);
    services.dataProtection = std::make_unique<platform::SimDataProtection>();
    auto echo = std::make_unique<platform::SimIcmpEcho>();
    out.echo = echo.get();
    services.icmpEcho = std::move(echo);
    out.network = std::make_shared<platform::SimNetwork>();
    // The same network object stands behind machine facts, routes and adapters, so the three do
    // not describe different networks.
    services.machineFacts = std::make_unique<platform::SimMachineFacts>(*out.network, *out.network);
    services.routes = out.network;
    services.adapters = out.network;
    auto dns = std::make_unique<platform::SimDnsConfig>();
    out.dns = dns.get();
    services.dns = std::move(dns);
    services.browserTraces = std::make_unique<platform::SimBrowserTraces>();
    // The start with the session is offered, and kept in memory.
    services.autostart = std::make_unique<platform::SimAutostart>();
    auto dialer = std::make_unique<platform::SimDialer>(*script);
    out.dialer = dialer.get();
    services.dialer = std::move(dialer);
    services.l2tpReadiness = std::make_unique<platform::SimL2tpReadiness>(l2tpPrepareMs);
    return out;
}

} // namespace lumvex
