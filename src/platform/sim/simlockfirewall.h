#pragma once

#include "platform/lockfirewall.h"

#include <optional>

namespace lumvex::platform {

// The simulated packet filter: keeps the rules applied (none while removed), refuses a
// tunnel name that is not an interface name, and fails every call while `failing`.
class SimLockFirewall final : public LockFirewall
{
public:
    bool apply(const LockRules& rules) override
    {
        if (failing)
            return fail();
        for (const QString& name : rules.tunnelInterfaces)
            if (!IsInterfaceName(name))
                return fail();
        applied = rules;
        ++applyCount;
        m_error.clear();
        return true;
    }
    bool remove() override
    {
        if (failing)
            return fail();
        applied.reset();
        m_error.clear();
        return true;
    }
    QString lastError() const override { return m_error; }

    std::optional<LockRules> applied;
    int applyCount = 0;
    bool failing = false;

private:
    bool fail()
    {
        m_error = QStringLiteral("refused");
        return false;
    }

    QString m_error;
};

} // namespace lumvex::platform
