#pragma once

#include "platform/routewatch.h"

namespace lumvex::platform {

// The simulated watch: whoever changes the simulated tables calls notify(), which reaches
// the listener at once while watching.
class SimRouteWatch final : public RouteWatch
{
public:
    bool start(std::function<void()> changed) override
    {
        m_changed = std::move(changed);
        return true;
    }
    void stop() override { m_changed = nullptr; }
    bool watching() const override { return bool(m_changed); }

    void notify()
    {
        if (m_changed) {
            const auto changed = m_changed;
            changed();
        }
    }

private:
    std::function<void()> m_changed;
};

} // namespace lumvex::platform
