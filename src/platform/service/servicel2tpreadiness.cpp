/*
 * Reads and sets the L2TP first-use flag by calling the service directly, and leaves the
 * preparation to the dialer. Any reply that is not of the expected form reads as Unavailable, or
 * as false when setting.
 */
#include "platform/service/servicel2tpreadiness.h"

#include "platform/service/serviceprotocol.h"

namespace lumvex::platform {

namespace ns = netservice;

ServiceL2tpReadiness::ServiceL2tpReadiness(ServiceConnection& service, Dialer& dialer)
    : m_service(service), m_dialer(dialer)
{
}

L2tpReadiness::IpsecFlag ServiceL2tpReadiness::ipsecFlag()
{
    const QDBusMessage reply = m_service.call(ns::kL2tpIpsecFlag);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return IpsecFlag::Unavailable;
    // A name that is not in the protocol's table is treated like the service's own "unavailable".
    switch (ns::L2tpFlagFromName(reply.arguments().at(0).toString())
                .value_or(ns::L2tpFlag::Unavailable)) {
    case ns::L2tpFlag::Set:
        return IpsecFlag::Set;
    case ns::L2tpFlag::NotSet:
        return IpsecFlag::NotSet;
    case ns::L2tpFlag::Unavailable:
        break;
    }
    return IpsecFlag::Unavailable;
}

bool ServiceL2tpReadiness::setIpsecFlag()
{
    const QDBusMessage reply = m_service.call(ns::kSetL2tpIpsecFlag);
    // True needs all three: a normal reply, exactly one argument, and that argument true.
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1 &&
           reply.arguments().at(0).toBool();
}

int ServiceL2tpReadiness::prepare()
{
    return m_dialer.prepareL2tp();
}

} // namespace lumvex::platform
