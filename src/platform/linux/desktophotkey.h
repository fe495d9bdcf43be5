#pragma once

#include "platform/globalhotkey.h"

#include <QDBusConnection>
#include <QString>
#include <memory>

namespace lumvex::platform::linux_impl {

// What kind of desktop session the program runs in: XDG_SESSION_TYPE when it says,
// otherwise a Wayland display before an X display.
enum class SessionKind {
    X11,
    Wayland,
    Other, // none found (a headless run, a console)
};
SessionKind CurrentSessionKind();

// The global keys of this session: the X key grab in an X11 session (it sees every key
// there); elsewhere the desktop portal's GlobalShortcuts on `bus` (in a Wayland session an
// X grab would see keys only while an X window has the focus). Where the portal is
// missing the keys answer Unavailable.
std::unique_ptr<GlobalHotkey> MakeDesktopGlobalHotkey(SessionKind session, QDBusConnection bus);

} // namespace lumvex::platform::linux_impl
