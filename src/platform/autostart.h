#pragma once

#include <QString>

namespace lumvex::platform {

// Whether the program starts with the user's desktop session.
//
// Contract:
// - enabled() says whether the session will start the program (an entry of ours that is
//   not switched off).
// - setEnabled(true) makes the entry, starting the program minimised to the tray;
//   setEnabled(false) removes it. Doing what is already so succeeds and changes nothing.
//   False, with `error` set, when the change cannot be made; nothing is half made.
class Autostart
{
public:
    virtual ~Autostart() = default;
    virtual bool enabled() const = 0;
    virtual bool setEnabled(bool enabled, QString* error) = 0;
};

} // namespace lumvex::platform
