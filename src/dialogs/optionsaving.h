#pragma once

#include "app/loginstate.h"
#include "app/messagepresenter.h"
#include "catalogue/startupoptions.h"
#include "dialogs/accountforms.h"
#include "platform/registry.h"

#include <optional>

class QObject;

namespace lumvex {

class MainHotkey;

// Shortest intervals the option box accepts, in seconds.
inline constexpr int kMinimumAutoChangeSeconds = 30;
inline constexpr int kMinimumRedialSeconds = 15;

struct OptionCheckFailure
{
    MessageText message;
    // The interval is not a whole number: the action that ran the checks must end.
    bool notANumber = false;
};

// The option box's checks in their order; the first that fails, or nothing.
std::optional<OptionCheckFailure> CheckOptions(const MainOptionControls& controls);

enum class OptionCheckResult {
    Passed,
    Failed,     // a check failed; its message was shown
    NotANumber, // an interval is not a whole number; its message was shown
};

// Runs the checks and shows the first failure in a warning box. SaveOptions runs it, and
// so does the main window's close request, which refuses to close unless it passes.
OptionCheckResult RunOptionChecks(const MainOptionControls& controls, const Messages& messages,
                                  QObject* parent = nullptr);

// Checks the main window's options and, when they pass, stores them under the user's key
// and updates the option globals and the IP-change hotkey. Five groups are written each in
// its own guard, so a settings store error skips only the rest of its group. Callers go on
// after Failed (the connect command has checks of its own) but must end their action,
// and give back every control they locked, after NotANumber.
OptionCheckResult SaveOptions(const MainOptionControls& controls, platform::Registry& registry,
                              OptionGlobals& options, MainHotkey& hotkey, const Messages& messages,
                              QObject* parent = nullptr);

} // namespace lumvex
