/*
 * Reads the saved options from the user's registry key and brings the option controls, the option
 * globals and the hotkey request into step. Each option is handled in its own Guarded step, and
 * the steps share state through the controls: the steps for times and names must run before the
 * check steps that copy those texts into the globals. The hotkey is not registered here; the
 * returned request tells the caller what to do.
 */
#include "catalogue/startupoptions.h"

#include "app/registrylayout.h"

#include <array>
#include <utility>

namespace lumvex {

using platform::RegistryError;
using platform::RegistryRoot;
using platform::RegistryType;

namespace {

const QString kOn = QStringLiteral("2");
const QString kOff = QStringLiteral("1");

// Runs one restore step; a registry type error ends that step only.
template <typename Step> void Guarded(Step&& step)
{
    // Only RegistryError is caught; other exceptions leave RestoreStartupOptions. Whatever the
    // step assigned before the throw stays assigned.
    try {
        std::forward<Step>(step)();
    } catch (const RegistryError&) {
    }
}

} // namespace

std::optional<quint32> HotkeyKeyCode(const QString& name)
{
    static const std::array<std::pair<const char*, quint32>, 9> kCodes{{
        {"F6", 0x75},
        {"F7", 0x76},
        {"F8", 0x77},
        {"F9", 0x78},
        {"F10", 0x79},
        {"F11", 0x7A},
        {"F12", 0x7B},
        {"HOME", 0x24},
        {"END", 0x23},
    }};
    for (const auto& [keyName, code] : kCodes) {
        // The match is exact and case-sensitive, so "f6" finds nothing.
        if (name == QLatin1String(keyName))
            return code;
    }
    return std::nullopt;
}

QString ReadRegistryText(const platform::Registry& registry, RegistryRoot root, const QString& key,
                         const QString& name)
{
    const auto value = registry.value(root, key, name);
    if (!value)
        return {};
    if (value->type != RegistryType::Text)
        throw RegistryError("value " + name.toStdString() + " is not text");
    return value->text;
}

bool ReadRegistryFlag(const platform::Registry& registry, RegistryRoot root, const QString& key,
                      const QString& name)
{
    const auto value = registry.value(root, key, name);
    if (!value)
        return false;
    if (value->type != RegistryType::Dword)
        throw RegistryError("value " + name.toStdString() + " is not a number");
    return value->number != 0;
}

HotkeyRequest RestoreStartupOptions(platform::Registry& registry, MainOptionControls& controls,
                                    OptionGlobals& options)
{
    namespace rl = reglayout;
    const RegistryRoot user = RegistryRoot::CurrentUser;
    // Runs outside Guarded, so an exception from it reaches the caller before any option is read.
    registry.createKey(user, rl::kUserKey);
    const auto text = [&](const QString& name) {
        return ReadRegistryText(registry, user, rl::kUserKey, name);
    };
    const auto flag = [&](const QString& name) {
        return ReadRegistryFlag(registry, user, rl::kUserKey, name);
    };

    HotkeyRequest hotkey;
    Guarded([&] {
        options.DnsChoice = text(rl::kSelectDnsIndex);
        // The server list is read for any choice except empty and "1"; for those two it is
        // emptied, so an earlier list does not linger.
        if (!options.DnsChoice.isEmpty() && options.DnsChoice != kOff)
            options.DnsServers = text(rl::kSelectDnsValue);
        else
            options.DnsServers.clear();
    });
    Guarded([&] {
        const QString t = text(rl::kAclTime);
        // Missing or empty text keeps what the control already holds, "180" in a fresh
        // MainOptionControls.
        if (!t.isEmpty())
            controls.acltime = t;
    });
    Guarded([&] {
        if (flag(rl::kAclCheck))
            controls.aclcheck = true;
        // Tests the control, not the flag, because a box that was already on stays on when the
        // flag is false or missing. With a saved time of "60" and the box on, the globals become
        // "2" and "60".
        if (controls.aclcheck) {
            options.AutoChangeMode = kOn;
            options.AutoChangeSeconds = controls.acltime;
        } else {
            options.AutoChangeMode = kOff;
        }
    });
    Guarded([&] {
        const QString t = text(rl::kShortcutName);
        if (!t.isEmpty())
            controls.shortcutname = t;
    });
    Guarded([&] {
        if (flag(rl::kShortcutKeyCheck))
            controls.shortcutkeycheck = true;
        if (controls.shortcutkeycheck) {
            options.HotkeyMode = kOn;
            options.HotkeyName = controls.shortcutname;
            // "F9" gives Register with 0x78. A name missing from the table still goes into
            // HotkeyName, but the request stays None.
            if (const auto code = HotkeyKeyCode(controls.shortcutname))
                hotkey = {HotkeyRequest::Kind::Register, *code};
        } else {
            options.HotkeyMode = kOff;
            // Requested whenever the box is off, without checking for an existing registration. If
            // reading the flag throws, the request stays None instead.
            hotkey = {HotkeyRequest::Kind::Unregister, 0};
        }
    });
    Guarded([&] {
        // Unlike aclcheck, this box follows the registry both ways: a missing value switches it
        // off.
        controls.acldelcheck = flag(rl::kAclDelCheck);
        options.ClearOnChangeMode = controls.acldelcheck ? kOn : kOff;
    });
    Guarded([&] {
        const QString t = text(rl::kRedialTime);
        if (!t.isEmpty())
            controls.redialtime = t;
    });
    Guarded([&] {
        if (flag(rl::kRedialCheck))
            controls.redialcheck = true;
        if (controls.redialcheck) {
            options.RedialMode = kOn;
            // Uses the control as the step above left it, so without a saved time this is the
            // earlier value, "30" by default.
            options.RedialSeconds = controls.redialtime;
        } else {
            options.RedialMode = kOff;
        }
    });
    Guarded([&] {
        controls.stoplocalcheck = flag(rl::kStopLocalCheck);
        options.LocalLockMode = controls.stoplocalcheck ? kOn : kOff;
    });
    return hotkey;
}

} // namespace lumvex
