#pragma once

#include <QString>

namespace lumvex::platform::linux_impl {

// Whether an X server accepts a connection on `display` (":0", "host:1.0"); the
// connection is closed again at once.
bool CanOpenX11Display(const QString& display);

} // namespace lumvex::platform::linux_impl
