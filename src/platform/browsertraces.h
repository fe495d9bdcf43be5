#pragma once

namespace lumvex::platform {

// Cookies and HTTP caches of the user's web browsers and of the program's own web panes.
//
// Contract:
// - deleteCookieFiles() first ends the web panes' session (their in-memory cookies go),
//   then deletes the cookie stores of the user's browser profiles and of the web panes.
// - deleteUrlCache() deletes the HTTP caches of the same profiles.
// - Nothing else is touched: other files of the same folders stay. A file that cannot be
//   deleted is skipped. Both return false only when the operation could not run at all
//   (the user's folders cannot be found); the caller then abandons what it was doing.
// - "The user" is the user who started the program, also when it runs elevated through
//   sudo or pkexec.
class BrowserTraces
{
public:
    virtual ~BrowserTraces() = default;
    virtual bool deleteCookieFiles() = 0;
    virtual bool deleteUrlCache() = 0;
};

} // namespace lumvex::platform
