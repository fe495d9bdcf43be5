#pragma once

#include "platform/dialer.h"
#include "platform/l2tpreadiness.h"
#include "platform/service/serviceconnection.h"

namespace lumvex::platform {

// L2TP readiness through the network service, which keeps the first-use flag in its own
// root-only folder and prepares the machine for its dialer. A user the service refuses,
// a service that cannot be reached, and a machine without xl2tpd all read as
// IpsecFlag::Unavailable. The preparation is the dialer's (ServiceDialer::prepareL2tp).
class ServiceL2tpReadiness final : public L2tpReadiness
{
public:
    ServiceL2tpReadiness(ServiceConnection& service, Dialer& dialer);

    IpsecFlag ipsecFlag() override;
    bool setIpsecFlag() override;
    int prepare() override;

private:
    ServiceConnection& m_service;
    Dialer& m_dialer;
};

} // namespace lumvex::platform
