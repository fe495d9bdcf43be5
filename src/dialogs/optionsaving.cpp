/*
 * Checks the option box's values and, once they pass, writes them to the settings store and
 * mirrors them in the option globals. CheckOptions only judges, RunOptionChecks adds the warning
 * box, and SaveOptions goes on to writing only after Passed. Within a group the store comes first
 * and the globals or hotkey after it, so a failed write leaves that group's running state as it
 * was.
 */
#include "dialogs/optionsaving.h"

#include "app/registrylayout.h"
#include "app/strings4.h"
#include "dialogs/mainhotkey.h"

namespace lumvex {

namespace {

// Text form of a switch in the option globals. The store gets the plain bool through WriteFlag
// instead, so the two forms must not be mixed.
const QString kOn = QStringLiteral("2");
const QString kOff = QStringLiteral("1");

QString Mode(bool on)
{
    return on ? kOn : kOff;
}

// One group of writes; a store error ends the group and nothing else.
template <typename Group> void Guarded(Group&& group)
{
    // Catches RegistryError alone; other exceptions leave SaveOptions. Writes made before the
    // error are not undone.
    try {
        group();
    } catch (const platform::RegistryError&) {
    }
}

} // namespace

// Both intervals and the hotkey name are checked even when their boxes are unticked: an acltime of
// "20" fails with aclcheck off.
std::optional<OptionCheckFailure> CheckOptions(const MainOptionControls& c)
{
    if (c.aclcheck && c.redialcheck)
        return OptionCheckFailure{
            {QStringLiteral("Auto redial and Auto Change IP cannot simultaneously enabled"),
             QStringLiteral("自动换IP和自动重拨不能同时启用")}};
    if (c.acltime.isEmpty())
        return OptionCheckFailure{
            {QStringLiteral("Interval can not be empty"), QStringLiteral("间隔时间不能为空")}};
    // toInt clears ok for text such as "abc" or "3.5" and for numbers too large for an int, so
    // these end as notANumber and not as a range failure.
    bool ok = false;
    const int autoChange = c.acltime.toInt(&ok);
    if (!ok)
        return OptionCheckFailure{
            {QStringLiteral("Interval Time must be a whole number of seconds"),
             QStringLiteral("间隔时间必须是整数秒")},
            true};
    if (autoChange < kMinimumAutoChangeSeconds)
        return OptionCheckFailure{{QStringLiteral("Interval Time cannot be less than 30 seconds"),
                                   QStringLiteral("间隔时间不能小于30秒")}};
    if (c.redialtime.isEmpty())
        return OptionCheckFailure{{QStringLiteral("auto redial Interval can not be empty"),
                                   QStringLiteral("自动重拨间隔时间不能为空")}};
    const int redial = c.redialtime.toInt(&ok);
    if (!ok)
        return OptionCheckFailure{
            {QStringLiteral("auto redial Interval Time must be a whole number of seconds"),
             QStringLiteral("自动重拨间隔时间必须是整数秒")},
            true};
    // The limit itself is accepted: 15 passes, 14 is refused.
    if (redial < kMinimumRedialSeconds)
        return OptionCheckFailure{
            {QStringLiteral("auto redial Interval Time cannot be less than 15 seconds"),
             QStringLiteral("自动重拨间隔时间不能小于15秒")}};
    if (c.shortcutname.isEmpty())
        return OptionCheckFailure{
            {QStringLiteral("Hotkey can not be empty"), QStringLiteral("热键不能为空")}};
    return std::nullopt;
}

OptionCheckResult RunOptionChecks(const MainOptionControls& controls, const Messages& messages,
                                  QObject* parent)
{
    const auto failure = CheckOptions(controls);
    if (!failure)
        return OptionCheckResult::Passed;
    messages.WarnBox(messages.localize(failure->message.english, failure->message.simplified),
                     parent);
    return failure->notANumber ? OptionCheckResult::NotANumber : OptionCheckResult::Failed;
}

OptionCheckResult SaveOptions(const MainOptionControls& c, platform::Registry& registry,
                              OptionGlobals& options, MainHotkey& hotkey, const Messages& messages,
                              QObject* parent)
{
    const OptionCheckResult checked = RunOptionChecks(c, messages, parent);
    if (checked != OptionCheckResult::Passed)
        return checked;

    namespace rl = reglayout;
    // Creating the store object and opening the key lie outside the guards, so an error thrown
    // here reaches the caller.
    const Strings4Ptr s = strings4::create(registry);
    OpenUserKey(*s);
    // The write goes to the value selected just before it, so the two calls must stay together and
    // in this order.
    const auto writeText = [&](const QString& name, const QString& text) {
        s->SelectValue(name);
        s->WriteText(text);
    };
    const auto writeFlag = [&](const QString& name, bool value) {
        s->SelectValue(name);
        s->WriteFlag(value);
    };

    Guarded([&] {
        writeText(rl::kAclTime, c.acltime);
        writeFlag(rl::kAclCheck, c.aclcheck);
        options.AutoChangeMode = Mode(c.aclcheck);
        // The seconds reach the globals only with the box ticked: "240" with the box off is stored
        // in the key, while AutoChangeSeconds keeps its earlier value.
        if (c.aclcheck)
            options.AutoChangeSeconds = c.acltime;
    });
    Guarded([&] {
        writeText(rl::kShortcutName, c.shortcutname);
        writeFlag(rl::kShortcutKeyCheck, c.shortcutkeycheck);
        options.HotkeyMode = Mode(c.shortcutkeycheck);
        if (c.shortcutkeycheck) {
            options.HotkeyName = c.shortcutname;
            hotkey.SetHotKeyByName(c.shortcutname); // a name without a key registers nothing
        } else {
            hotkey.RemoveHotKey();
        }
    });
    Guarded([&] {
        writeFlag(rl::kAclDelCheck, c.acldelcheck);
        options.ClearOnChangeMode = Mode(c.acldelcheck);
    });
    Guarded([&] {
        writeText(rl::kRedialTime, c.redialtime);
        writeFlag(rl::kRedialCheck, c.redialcheck);
        options.RedialMode = Mode(c.redialcheck);
        if (c.redialcheck)
            options.RedialSeconds = c.redialtime;
    });
    Guarded([&] {
        writeFlag(rl::kStopLocalCheck, c.stoplocalcheck);
        options.LocalLockMode = Mode(c.stoplocalcheck);
    });
    // Passed speaks of the checks only; a group cut short by a store error does not change it.
    return OptionCheckResult::Passed;
}

} // namespace lumvex
