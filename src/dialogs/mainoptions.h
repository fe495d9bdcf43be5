#pragma once

#include "common/appstate.h"
#include "common/messagepresenter.h"
#include "platform/registry.h"

#include <QString>
#include <optional>

class QObject;

namespace lumvex {

// The options of the main window: the option box as plain values (at their design values
// here), their restore from the user's key at start-up, their checks and their saving.
// The values live in the user's key under their own names ("acltime", "aclcheck",
// "shortcutname", "shortcutkeycheck", "acldelcheck", "redialtime", "redialcheck",
// "stoplocalcheck") and in the option globals.
struct MainOptions
{
    QString autoChangeSeconds = QStringLiteral("180");
    bool autoChange = false;
    QString hotkeyName = QStringLiteral("F6");
    bool hotkey = false;
    bool clearBrowser = false;
    QString redialSeconds = QStringLiteral("30");
    bool redial = false;
    bool localLock = false;
};

// What the IP-change hotkey is to do after a restore or a save.
struct HotkeyRequest
{
    enum class Kind { None, Register, Unregister };
    Kind kind = Kind::None;
    quint32 keyCode = 0; // for Register
};

// Key code registered for a hotkey name ("F6".."F12", "HOME", "END"); nothing for others.
std::optional<quint32> HotkeyKeyCode(const QString& name);

// Restores the options from the user's key. Each option is read on its own: a value of the
// wrong type leaves that option as it was and the others are still read. "aclcheck",
// "shortcutkeycheck" and "redialcheck" are only ever switched on here. A ticked hotkey
// with a name outside the key table asks for nothing.
HotkeyRequest RestoreMainOptions(platform::Registry& registry, MainOptions& options,
                                 OptionGlobals& globals);

// Shortest intervals the option box accepts, in seconds (for the automatic IP change,
// kMinimumAutoChangeSeconds of common/appstate.h).
inline constexpr int kMinimumRedialSeconds = 15;

struct OptionCheckFailure
{
    MessageText message;
    // The interval is not a whole number: the action that ran the checks must end.
    bool notANumber = false;
};

// The checks in their order; the first that fails, or nothing.
std::optional<OptionCheckFailure> CheckMainOptions(const MainOptions& options);

enum class OptionCheckResult {
    Passed,
    Failed,     // a check failed; its message was shown
    NotANumber, // an interval is not a whole number; its message was shown
};

// Runs the checks and shows the first failure in a warning box. Saving runs it, and so
// does the main window's close request, which refuses to close unless it passes.
OptionCheckResult RunOptionChecks(const MainOptions& options, const Messages& messages,
                                  QObject* parent = nullptr);

struct OptionSaveResult
{
    OptionCheckResult check = OptionCheckResult::Passed;
    HotkeyRequest hotkey; // None unless the checks passed
};

// Checks the options and, when they pass, stores them under the user's key and updates
// the option globals; the result says what the IP-change hotkey is to do. Five groups are
// written each in its own guard, so a settings store error skips only the rest of its
// group. Callers go on after Failed (the connect command has checks of its own) but must
// end their action, and give back every control they locked, after NotANumber.
OptionSaveResult SaveMainOptions(const MainOptions& options, platform::Registry& registry,
                                 OptionGlobals& globals, const Messages& messages,
                                 QObject* parent = nullptr);

} // namespace lumvex
