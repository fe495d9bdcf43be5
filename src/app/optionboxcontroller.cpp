/*
 * Carries the main window's options between its option box, the registry and the option globals,
 * and hands the hotkey that results from a restore or a save to the hotkey object.
 */
#include "app/optionboxcontroller.h"

#include "app/iphotkey.h"
#include "app/mainwindow.h"

#include <utility>

namespace lumvex {

OptionBoxController::OptionBoxController(MainWindow& main, platform::Registry& registry,
                                         OptionGlobals& globals, IpChangeHotkey& hotkey,
                                         Messages messages, QObject* parent)
    : QObject(parent), m_main(main), m_registry(registry), m_globals(globals), m_hotkey(hotkey),
      m_messages(std::move(messages))
{
}

void OptionBoxController::restore()
{
    MainOptions options = m_main.optionBox();
    const HotkeyRequest hotkey = RestoreMainOptions(m_registry, options, m_globals);
    m_main.setOptionBox(options);
    m_hotkey.apply(hotkey);
}

OptionCheckResult OptionBoxController::save()
{
    const OptionSaveResult saved =
        SaveMainOptions(m_main.optionBox(), m_registry, m_globals, m_messages, &m_main);
    m_hotkey.apply(saved.hotkey);
    return saved.check;
}

bool OptionBoxController::saveQuietly()
{
    // A result that tests true means a check failed. Testing here first keeps save(), which is
    // given the messages and a parent window, from running on options that would fail.
    if (CheckMainOptions(m_main.optionBox()))
        return false;
    return save() == OptionCheckResult::Passed;
}

OptionCheckResult OptionBoxController::checkForClose()
{
    return RunOptionChecks(m_main.optionBox(), m_messages, &m_main);
}

} // namespace lumvex
