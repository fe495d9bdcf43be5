/*
 * Decides whether a text may be used as a network interface name, by length, reserved names and an
 * ASCII character list.
 */
#include "platform/lockfirewall.h"

namespace lumvex::platform {

namespace {

constexpr qsizetype kMaxInterfaceName = 15; // IFNAMSIZ less the terminating zero

} // namespace

bool IsInterfaceName(const QString& name)
{
    // "." and ".." consist of allowed characters, so the loop below would let them through.
    if (name.isEmpty() || name.size() > kMaxInterfaceName || name == QLatin1String(".") ||
        name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                             (u >= '0' && u <= '9') || u == '.' || u == '_' || u == '-';
        if (!allowed)
            return false;
    }
    return true;
}

} // namespace lumvex::platform
