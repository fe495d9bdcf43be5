#pragma once

#include "platform/l2tpreadiness.h"

#include <atomic>

namespace lumvex::platform {

// The first-use flag in memory; the preparation only waits, as long as it is told.
class SimL2tpReadiness final : public L2tpReadiness
{
public:
    explicit SimL2tpReadiness(int prepareMs = 0) : m_prepareMs(prepareMs) {}

    IpsecFlag ipsecFlag() override;
    bool setIpsecFlag() override;
    int prepare() override;

    // False: the setting cannot be reached (ipsecFlag() says Unavailable).
    void setAvailable(bool available) { m_available = available; }
    bool flagSet() const { return m_flag; }
    int preparations() const { return m_preparations; }

private:
    const int m_prepareMs;
    bool m_available = true;
    bool m_flag = false;
    std::atomic<int> m_preparations{0};
};

} // namespace lumvex::platform
