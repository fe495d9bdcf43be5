#pragma once

#include "app/loginstate.h"
#include "platform/registry.h"

#include <QString>
#include <optional>

namespace lumvex {

// The option controls of the main window as plain values, at their design values.
struct MainOptionControls
{
    QString acltime = QStringLiteral("180");
    bool aclcheck = false;
    QString shortcutname = QStringLiteral("F6");
    bool shortcutkeycheck = false;
    bool acldelcheck = false;
    QString redialtime = QStringLiteral("30");
    bool redialcheck = false;
    bool stoplocalcheck = false;
};

// What the restore asks of the hotkey.
struct HotkeyRequest
{
    enum class Kind { None, Register, Unregister };
    Kind kind = Kind::None;
    quint32 keyCode = 0; // for Register
};

// Key code registered for a hotkey name ("F6".."F12", "HOME", "END"); nothing for others.
std::optional<quint32> HotkeyKeyCode(const QString& name);

// Restores the main window's options from the user's key. Each option is read on its own:
// a value of the wrong type leaves that option as it was and the others are still read.
// "aclcheck", "shortcutkeycheck" and "redialcheck" are only ever switched on here.
HotkeyRequest RestoreStartupOptions(platform::Registry& registry, MainOptionControls& controls,
                                    OptionGlobals& options);

// Reads of the registry with the store's typing rules: a missing value reads as empty text
// or false; a value of another type throws platform::RegistryError.
QString ReadRegistryText(const platform::Registry& registry, platform::RegistryRoot root,
                         const QString& key, const QString& name);
bool ReadRegistryFlag(const platform::Registry& registry, platform::RegistryRoot root,
                      const QString& key, const QString& name);

} // namespace lumvex
