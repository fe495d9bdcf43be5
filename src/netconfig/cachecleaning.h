#pragma once

#include "platform/browsertraces.h"

namespace lumvex {

// Wipes the browsers' cookies, then their HTTP caches. False when either step could not
// run; the caller then ends its command without a message.
[[nodiscard]] bool ClearBrowserTraces(platform::BrowserTraces& traces);

} // namespace lumvex
