/*
 * Runs two clean-up steps in order; when deleting the cookie files fails, && skips the URL cache.
 */
#include "netconfig/cachecleaning.h"

namespace lumvex {

bool ClearBrowserTraces(platform::BrowserTraces& traces)
{
    return traces.deleteCookieFiles() && traces.deleteUrlCache();
}

} // namespace lumvex
