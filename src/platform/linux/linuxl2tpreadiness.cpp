/*
 * Gates L2TP on an executable xl2tpd and a reachable flag key, keeps the first-use flag in the
 * settings store, and hands the preparation itself to the dialer.
 */
#include "platform/linux/linuxl2tpreadiness.h"

#include <QFile>
#include <unistd.h>

namespace lumvex::platform {

LinuxL2tpReadiness::LinuxL2tpReadiness(Registry& machineSettings, Dialer& dialer,
                                       QString xl2tpdPath)
    : m_settings(machineSettings), m_dialer(dialer), m_xl2tpdPath(std::move(xl2tpdPath))
{
}

L2tpReadiness::IpsecFlag LinuxL2tpReadiness::ipsecFlag()
{
    // Tested before createKey, so no key is made when the daemon cannot be run.
    if (::access(QFile::encodeName(m_xl2tpdPath).constData(), X_OK) != 0)
        return IpsecFlag::Unavailable;
    // Reaching the key means being allowed to write it.
    if (!m_settings.createKey(RegistryRoot::LocalMachine, kFlagKey))
        return IpsecFlag::Unavailable;
    const auto value = m_settings.value(RegistryRoot::LocalMachine, kFlagKey, kProhibitIpsecValue);
    // A missing value, another type or a number such as 2 all read as NotSet.
    const bool set = value && value->type == RegistryType::Dword && value->number == 1;
    return set ? IpsecFlag::Set : IpsecFlag::NotSet;
}

bool LinuxL2tpReadiness::setIpsecFlag()
{
    // Turns a refused write into false.
    try {
        m_settings.setValue(RegistryRoot::LocalMachine, kFlagKey, kProhibitIpsecValue,
                            RegistryValue::fromDword(1));
    } catch (const RegistryError&) {
        return false;
    }
    return true;
}

int LinuxL2tpReadiness::prepare()
{
    return m_dialer.prepareL2tp();
}

} // namespace lumvex::platform
