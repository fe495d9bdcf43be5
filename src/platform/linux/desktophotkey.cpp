#include "platform/linux/desktophotkey.h"

#include "platform/linux/portalglobalhotkey.h"
#include "platform/linux/x11globalhotkey.h"

namespace lumvex::platform::linux_impl {

SessionKind CurrentSessionKind()
{
    const QString type = qEnvironmentVariable("XDG_SESSION_TYPE").toLower();
    if (type == QLatin1String("x11"))
        return SessionKind::X11;
    if (type == QLatin1String("wayland"))
        return SessionKind::Wayland;
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return SessionKind::Wayland;
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        return SessionKind::X11;
    return SessionKind::Other;
}

std::unique_ptr<GlobalHotkey> MakeDesktopGlobalHotkey(SessionKind session, QDBusConnection bus)
{
    if (session == SessionKind::X11)
        return std::make_unique<X11GlobalHotkey>();
    return std::make_unique<PortalGlobalHotkey>(std::move(bus));
}

} // namespace lumvex::platform::linux_impl
