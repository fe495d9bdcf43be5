#pragma once

#include "platform/browsertraces.h"
#include "platform/linux/invokinguser.h"

#include <QStringList>
#include <functional>
#include <optional>

namespace lumvex::platform {

// Cookie stores and HTTP caches of the invoking user's Firefox and Chromium-family
// profiles (native, snap and flatpak installs) and of the program's own web panes.
//
// Only these go: Firefox's cookies.sqlite (with its -wal, -shm and -journal files) and
// cache2 folders; Chromium's Cookies and Network/Cookies (with -journal) and Cache
// folders. Every other file of those folders stays. Paths are walked from the user's
// home without following symbolic links below it (a link is deleted, never its target),
// and when the program runs as root for another user the files are deleted with that
// user's file-system rights, so nothing outside the user's reach can be hit.
class LinuxBrowserTraces final : public BrowserTraces
{
public:
    // What the program's own web panes keep, and how their session ends.
    struct WebPaneStore
    {
        QStringList cookieFiles;  // absolute
        QStringList cacheFolders; // absolute
        std::function<void()> endSession;
    };

    // `user` replaces the invoking user (tests); by default it is looked up at each call.
    explicit LinuxBrowserTraces(WebPaneStore panes = {}, std::optional<InvokingUser> user = {});

    bool deleteCookieFiles() override;
    bool deleteUrlCache() override;

private:
    enum class What { Cookies, Cache };
    bool clean(What what);

    WebPaneStore m_panes;
    std::optional<InvokingUser> m_user;
};

} // namespace lumvex::platform
