#pragma once

#include "app/application.h"

#include <QString>

namespace lumvex {

// The desktop session's own services, the same for both programs: the tray watch (a
// StatusNotifier watcher on the session bus; the X tray in an X11 session), the
// notification service for balloons without a tray, and the global keys of the session.
// `shownName`: the program's name on its notifications.
void AddDesktopServices(PlatformServices& platform, const QString& shownName);

} // namespace lumvex
