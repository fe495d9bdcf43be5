#pragma once

#include "platform/autostart.h"

namespace lumvex::platform {

// An autostart entry in memory (the demo changes nothing on the machine). A test can make
// the change fail.
class SimAutostart final : public Autostart
{
public:
    bool enabled() const override { return m_enabled; }
    bool setEnabled(bool enabled, QString* error) override
    {
        if (m_failing && enabled != m_enabled) {
            if (error)
                *error = QStringLiteral("the simulated desktop refuses the change");
            return false;
        }
        m_enabled = enabled;
        return true;
    }
    void setFailing(bool failing) { m_failing = failing; }

private:
    bool m_enabled = false;
    bool m_failing = false;
};

} // namespace lumvex::platform
