/*
 * Answers from two booleans: after a successful setIpsecFlag(), ipsecFlag() reports Set while the
 * setting is available. prepare() counts the call first, then blocks the calling thread.
 */
#include "platform/sim/siml2tpreadiness.h"

#include <QThread>

namespace lumvex::platform {

L2tpReadiness::IpsecFlag SimL2tpReadiness::ipsecFlag()
{
    if (!m_available)
        return IpsecFlag::Unavailable;
    return m_flag ? IpsecFlag::Set : IpsecFlag::NotSet;
}

bool SimL2tpReadiness::setIpsecFlag()
{
    if (!m_available)
        return false;
    m_flag = true;
    return true;
}

int SimL2tpReadiness::prepare()
{
    ++m_preparations;
    if (m_prepareMs > 0)
        QThread::msleep(static_cast<unsigned long>(m_prepareMs));
    return 0;
}

} // namespace lumvex::platform
