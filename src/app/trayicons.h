#pragma once

#include "app/traystate.h"

#include <QIcon>
#include <QPixmap>

namespace lumvex {

// The tray icon of each state, drawn here: a disc in the state's colour with a white sign
// (a power sign for disconnected, a turning arc for connecting, a tick for connected, a
// padlock for the lock), so that the states differ in shape as well as in colour.
QPixmap TrayIconPixmap(TrayState state, int size);
// The icon at the sizes trays ask for.
QIcon TrayIcon(TrayState state);

} // namespace lumvex
