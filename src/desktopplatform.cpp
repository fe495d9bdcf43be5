/*
 * Fills the hotkey, tray and notification slots of the given services, replacing what they held,
 * from one reading of the session kind and one session bus connection.
 */
#include "desktopplatform.h"

#include "platform/linux/desktophotkey.h"
#include "platform/linux/sessionbusdesktop.h"

#include <QDBusConnection>

namespace lumvex {

void AddDesktopServices(PlatformServices& platform, const QString& shownName)
{
    using namespace platform::linux_impl;
    const SessionKind session = CurrentSessionKind();
    const QDBusConnection bus = QDBusConnection::sessionBus();
    platform.globalHotkey = MakeDesktopGlobalHotkey(session, bus);
    // Outside an X11 session the display name is passed empty.
    platform.trayHost = std::make_unique<StatusNotifierWatch>(
        bus, session == SessionKind::X11 ? qEnvironmentVariable("DISPLAY") : QString());
    platform.notifications = std::make_unique<FreedesktopNotifications>(bus, shownName);
}

} // namespace lumvex
