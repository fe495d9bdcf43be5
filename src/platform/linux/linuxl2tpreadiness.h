#pragma once

#include "platform/dialer.h"
#include "platform/l2tpreadiness.h"
#include "platform/registry.h"

#include <QString>

namespace lumvex::platform {

// L2TP readiness in this process: the first-use flag lives in the machine root of the
// settings store (writable by root only, so a user without the right cannot reach it), and
// the preparation is the dialer's. Without xl2tpd the setting counts as unreachable.
class LinuxL2tpReadiness final : public L2tpReadiness
{
public:
    // The key under the machine root that holds the flag.
    static inline const QString kFlagKey = QStringLiteral("\\SOFTWARE\\lumvexsoftclient\\L2tp");

    LinuxL2tpReadiness(Registry& machineSettings, Dialer& dialer,
                       QString xl2tpdPath = QStringLiteral("/usr/sbin/xl2tpd"));

    IpsecFlag ipsecFlag() override;
    bool setIpsecFlag() override;
    int prepare() override;

private:
    Registry& m_settings;
    Dialer& m_dialer;
    const QString m_xl2tpdPath;
};

} // namespace lumvex::platform
