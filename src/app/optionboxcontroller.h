#pragma once

#include "common/appstate.h"
#include "common/messagepresenter.h"
#include "dialogs/mainoptions.h"

#include <QObject>

namespace lumvex {

class IpChangeHotkey;
class MainWindow;

namespace platform {
class Registry;
}

// The option box of the main window with the IP-change hotkey it registers: restored at
// start-up, checked and saved by the connect commands, checked by the close.
class OptionBoxController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OptionBoxController)
public:
    OptionBoxController(MainWindow& main, platform::Registry& registry, OptionGlobals& globals,
                        IpChangeHotkey& hotkey, Messages messages, QObject* parent = nullptr);

    // From the user's key into the box, the option globals and the hotkey.
    void restore();
    // The checks, then the box into the user's key, the option globals and the hotkey.
    OptionCheckResult save();
    // The checks alone, as the close runs them.
    OptionCheckResult checkForClose();
    // Saves as save() does when the checks pass, without showing anything; false (nothing
    // saved) when one fails. For a close that nobody can answer (a signal, the end of
    // the session).
    bool saveQuietly();

private:
    MainWindow& m_main;
    platform::Registry& m_registry;
    OptionGlobals& m_globals;
    IpChangeHotkey& m_hotkey;
    Messages m_messages;
};

} // namespace lumvex
