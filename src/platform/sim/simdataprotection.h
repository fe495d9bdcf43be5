#pragma once

#include "platform/dataprotection.h"

namespace lumvex::platform {

// A reversible stand-in for tests and the demo: the blob is a marker followed by the
// bytes, each changed so that the plain text never shows in it. Not a protection.
class SimDataProtection final : public DataProtection
{
public:
    // While unavailable, protect() fails as when the user's key store cannot be reached.
    void setAvailable(bool available) { m_available = available; }

    std::optional<QByteArray> protect(const QByteArray& plain) override;
    std::optional<QByteArray> unprotect(const QByteArray& blob) override;

private:
    bool m_available = true;
};

} // namespace lumvex::platform
