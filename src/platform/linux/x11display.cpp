/*
 * Tests a display by connecting to it and hanging up.
 */
#include "platform/linux/x11display.h"

#include <xcb/xcb.h>

namespace lumvex::platform::linux_impl {

bool CanOpenX11Display(const QString& display)
{
    if (display.isEmpty())
        return false;
    xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    const bool ok = xcb_connection_has_error(connection) == 0;
    // xcb_connect returns an object even on failure, which must be disconnected too.
    xcb_disconnect(connection);
    return ok;
}

} // namespace lumvex::platform::linux_impl
