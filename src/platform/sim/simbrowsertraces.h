#pragma once

#include "platform/browsertraces.h"

#include <QStringList>

namespace lumvex::platform {

// Records the calls; either step can be told to fail.
class SimBrowserTraces final : public BrowserTraces
{
public:
    bool failCookies = false;
    bool failCache = false;
    QStringList calls; // "cookies", "cache"

    bool deleteCookieFiles() override
    {
        calls << QStringLiteral("cookies");
        return !failCookies;
    }
    bool deleteUrlCache() override
    {
        calls << QStringLiteral("cache");
        return !failCache;
    }
};

} // namespace lumvex::platform
