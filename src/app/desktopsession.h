#pragma once

#include <QString>
#include <functional>

namespace lumvex {

// Whether the windowed programs can start. Qt ends a program that finds no display with
// an abort (exit 134 and a message about plugins), so the programs ask before they make
// their QApplication and, when there is no desktop session, say so in one line and exit
// with kNoDesktopSessionExitCode.
inline constexpr int kNoDesktopSessionExitCode = 1;

// What decides which display the program would use.
struct DisplaySettings
{
    QString platform;       // "-platform NAME" on the command line, else QT_QPA_PLATFORM
    QString display;        // DISPLAY
    QString waylandDisplay; // WAYLAND_DISPLAY
};

// From the command line and the environment.
DisplaySettings CurrentDisplaySettings(int argc, char** argv);

// Empty when a desktop session is there: a platform that needs no display server
// (offscreen, vnc, ...), a Wayland display, or an X display that accepts a connection
// (`canOpenX11Display`). Otherwise the line to tell the user.
QString MissingDesktopSession(const DisplaySettings& settings,
                              const std::function<bool(const QString&)>& canOpenX11Display);

} // namespace lumvex
