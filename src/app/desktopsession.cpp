#include "app/desktopsession.h"

#include <QByteArray>
#include <cstring>

namespace lumvex {

namespace {

// Platforms that talk to a display server of the desktop; any other platform plugin
// (offscreen, minimal, vnc, eglfs, linuxfb) needs none.
bool IsX11(const QString& platform)
{
    return platform == QLatin1String("xcb");
}

bool IsWayland(const QString& platform)
{
    return platform.startsWith(QLatin1String("wayland"));
}

} // namespace

DisplaySettings CurrentDisplaySettings(int argc, char** argv)
{
    DisplaySettings s;
    s.platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            s.platform = QString::fromLocal8Bit(argv[i + 1]);
    }
    s.display = qEnvironmentVariable("DISPLAY");
    s.waylandDisplay = qEnvironmentVariable("WAYLAND_DISPLAY");
    return s;
}

QString MissingDesktopSession(const DisplaySettings& s,
                              const std::function<bool(const QString&)>& canOpenX11Display)
{
    // The first plugin of a list ("xcb;offscreen") is the one tried first; its options
    // ("vnc:size=800x600") do not matter here.
    const QString platform = s.platform.section(QLatin1Char(';'), 0, 0)
                                 .section(QLatin1Char(':'), 0, 0)
                                 .trimmed()
                                 .toLower();
    if (!platform.isEmpty() && !IsX11(platform) && !IsWayland(platform))
        return {};
    if (IsWayland(platform) || (!IsX11(platform) && !s.waylandDisplay.isEmpty()))
        return {};
    if (s.display.isEmpty())
        return QStringLiteral("this program needs a desktop session: no display found "
                              "(neither DISPLAY nor WAYLAND_DISPLAY is set).");
    if (!canOpenX11Display(s.display))
        return QStringLiteral("this program needs a desktop session: the X display %1 "
                              "cannot be opened.")
            .arg(s.display);
    return {};
}

} // namespace lumvex
