#include "dialogs/mainoptions.h"

#include "common/registrylayout.h"
#include "common/textflag.h"
#include "platform/settingstext.h"

#include <array>
#include <utility>

namespace lumvex {

using platform::RegistryError;
using platform::RegistryRoot;

namespace {

// Runs one restore step or one group of writes; a settings store error ends that step or
// group and nothing else.
template <typename Step> void Guarded(Step&& step)
{
    // Only RegistryError is caught; other exceptions pass through. Assignments made before the
    // error stay, so the order inside a step decides what a failure leaves behind.
    try {
        std::forward<Step>(step)();
    } catch (const RegistryError&) {
    }
}

} // namespace

// Gives the Windows virtual-key code for a key name. The match is exact and case-sensitive: "F9"
// gives 0x78, while "f9" or an empty name gives no value.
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
        if (name == QLatin1String(keyName))
            return code;
    }
    return std::nullopt;
}

HotkeyRequest RestoreMainOptions(platform::Registry& registry, MainOptions& o,
                                 OptionGlobals& globals)
{
    namespace rl = reglayout;
    const RegistryRoot user = RegistryRoot::CurrentUser;
    registry.createKey(user, rl::kUserKey);
    const auto text = [&](const QString& name) {
        return ReadRegistryText(registry, user, rl::kUserKey, name);
    };
    const auto flag = [&](const QString& name) {
        return ReadRegistryFlag(registry, user, rl::kUserKey, name);
    };

    HotkeyRequest hotkey;
    Guarded([&] {
        globals.DnsChoice = text(rl::kSelectDnsIndex);
        if (!globals.DnsChoice.isEmpty() && globals.DnsChoice != kFlagOff)
            globals.DnsServers = text(rl::kSelectDnsValue);
        else
            globals.DnsServers.clear();
    });
    Guarded([&] {
        const QString t = text(rl::kAclTime);
        if (!t.isEmpty())
            o.autoChangeSeconds = t;
    });
    Guarded([&] {
        if (flag(rl::kAclCheck))
            o.autoChange = true;
        if (o.autoChange) {
            globals.AutoChangeMode = kFlagOn;
            globals.AutoChangeSeconds = o.autoChangeSeconds;
        } else {
            globals.AutoChangeMode = kFlagOff;
        }
    });
    Guarded([&] {
        const QString t = text(rl::kShortcutName);
        if (!t.isEmpty())
            o.hotkeyName = t;
    });
    Guarded([&] {
        if (flag(rl::kShortcutKeyCheck))
            o.hotkey = true;
        if (o.hotkey) {
            globals.HotkeyMode = kFlagOn;
            globals.HotkeyName = o.hotkeyName;
            if (const auto code = HotkeyKeyCode(o.hotkeyName))
                hotkey = {HotkeyRequest::Kind::Register, *code};
        } else {
            globals.HotkeyMode = kFlagOff;
            hotkey = {HotkeyRequest::Kind::Unregister, 0};
        }
    });
    Guarded([&] {
        o.clearBrowser = flag(rl::kAclDelCheck);
        globals.ClearOnChangeMode = FlagText(o.clearBrowser);
    });
    Guarded([&] {
        const QString t = text(rl::kRedialTime);
        if (!t.isEmpty())
            o.redialSeconds = t;
    });
    Guarded([&] {
        if (flag(rl::kRedialCheck))
            o.redial = true;
        if (o.redial) {
            globals.RedialMode = kFlagOn;
            globals.RedialSeconds = o.redialSeconds;
        } else {
            globals.RedialMode = kFlagOff;
        }
    });
    Guarded([&] {
        o.localLock = flag(rl::kStopLocalCheck);
        globals.LocalLockMode = FlagText(o.localLock);
    });
    return hotkey;
}

// Returns the first rule broken, or no value when all hold. Both intervals and the hotkey name are
// checked even when their options are off, because saving stores these texts in any case.
std::optional<OptionCheckFailure> CheckMainOptions(const MainOptions& o)
{
    if (o.autoChange && o.redial)
        return OptionCheckFailure{
            {QStringLiteral("Auto redial and Auto Change IP cannot simultaneously enabled"),
             QStringLiteral("自动换IP和自动重拨不能同时启用")}};
    // Tested before the conversion, which would also fail on an empty text and report it as not a
    // number.
    if (o.autoChangeSeconds.isEmpty())
        return OptionCheckFailure{
            {QStringLiteral("Interval can not be empty"), QStringLiteral("间隔时间不能为空")}};
    bool ok = false;
    // The conversion clears ok for text such as "30.5" and for values too large for an int.
    // Negative numbers convert and are caught by the minimum below.
    const int autoChange = o.autoChangeSeconds.toInt(&ok);
    if (!ok)
        return OptionCheckFailure{
            {QStringLiteral("Interval Time must be a whole number of seconds"),
             QStringLiteral("间隔时间必须是整数秒")},
            true};
    if (autoChange < kMinimumAutoChangeSeconds)
        return OptionCheckFailure{{QStringLiteral("Interval Time cannot be less than 30 seconds"),
                                   QStringLiteral("间隔时间不能小于30秒")}};
    if (o.redialSeconds.isEmpty())
        return OptionCheckFailure{{QStringLiteral("auto redial Interval can not be empty"),
                                   QStringLiteral("自动重拨间隔时间不能为空")}};
    const int redial = o.redialSeconds.toInt(&ok);
    if (!ok)
        return OptionCheckFailure{
            {QStringLiteral("auto redial Interval Time must be a whole number of seconds"),
             QStringLiteral("自动重拨间隔时间必须是整数秒")},
            true};
    if (redial < kMinimumRedialSeconds)
        return OptionCheckFailure{
            {QStringLiteral("auto redial Interval Time cannot be less than 15 seconds"),
             QStringLiteral("自动重拨间隔时间不能小于15秒")}};
    // Any non-empty name passes, even one HotkeyKeyCode does not know.
    if (o.hotkeyName.isEmpty())
        return OptionCheckFailure{
            {QStringLiteral("Hotkey can not be empty"), QStringLiteral("热键不能为空")}};
    return std::nullopt;
}

OptionCheckResult RunOptionChecks(const MainOptions& options, const Messages& messages,
                                  QObject* parent)
{
    const auto failure = CheckMainOptions(options);
    if (!failure)
        return OptionCheckResult::Passed;
    messages.WarnBox(messages.localize(failure->message.english, failure->message.simplified),
                     parent);
    return failure->notANumber ? OptionCheckResult::NotANumber : OptionCheckResult::Failed;
}

OptionSaveResult SaveMainOptions(const MainOptions& o, platform::Registry& registry,
                                 OptionGlobals& globals, const Messages& messages, QObject* parent)
{
    OptionSaveResult result;
    result.check = RunOptionChecks(o, messages, parent);
    if (result.check != OptionCheckResult::Passed)
        return result;

    namespace rl = reglayout;
    const SettingsTextPtr s = SettingsText::create(registry);
    OpenUserKey(*s);
    const auto writeText = [&](const QString& name, const QString& text) {
        s->SelectValue(name);
        s->WriteText(text);
    };
    const auto writeFlag = [&](const QString& name, bool value) {
        s->SelectValue(name);
        s->WriteFlag(value);
    };

    Guarded([&] {
        writeText(rl::kAclTime, o.autoChangeSeconds);
        writeFlag(rl::kAclCheck, o.autoChange);
        globals.AutoChangeMode = FlagText(o.autoChange);
        if (o.autoChange)
            globals.AutoChangeSeconds = o.autoChangeSeconds;
    });
    Guarded([&] {
        writeText(rl::kShortcutName, o.hotkeyName);
        writeFlag(rl::kShortcutKeyCheck, o.hotkey);
        globals.HotkeyMode = FlagText(o.hotkey);
        if (o.hotkey) {
            globals.HotkeyName = o.hotkeyName;
            // A name without a key registers nothing.
            if (const auto code = HotkeyKeyCode(o.hotkeyName))
                result.hotkey = {HotkeyRequest::Kind::Register, *code};
        } else {
            result.hotkey = {HotkeyRequest::Kind::Unregister, 0};
        }
    });
    Guarded([&] {
        writeFlag(rl::kAclDelCheck, o.clearBrowser);
        globals.ClearOnChangeMode = FlagText(o.clearBrowser);
    });
    Guarded([&] {
        writeText(rl::kRedialTime, o.redialSeconds);
        writeFlag(rl::kRedialCheck, o.redial);
        globals.RedialMode = FlagText(o.redial);
        if (o.redial)
            globals.RedialSeconds = o.redialSeconds;
    });
    Guarded([&] {
        writeFlag(rl::kStopLocalCheck, o.localLock);
        globals.LocalLockMode = FlagText(o.localLock);
    });
    return result;
}

} // namespace lumvex
