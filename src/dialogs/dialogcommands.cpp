#include "dialogs/dialogcommands.h"

#include "catalogue/frmmain.h"
#include "dialogs/form2.h"
#include "dialogs/form4.h"
#include "dialogs/mainhotkey.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace lumvex {

MainOptionControls OptionControlsOf(const frmmain& main)
{
    MainOptionControls c;
    c.acltime = main.acltime->text();
    c.aclcheck = main.aclcheck->isChecked();
    c.shortcutname = main.shortcutname->currentText();
    c.shortcutkeycheck = main.shortcutkeycheck->isChecked();
    c.acldelcheck = main.acldelcheck->isChecked();
    c.redialtime = main.redialtime->text();
    c.redialcheck = main.redialcheck->isChecked();
    c.stoplocalcheck = main.stoplocalcheck->isChecked();
    return c;
}

DialogCommands::DialogCommands(frmmain& main, Dependencies deps, QObject* parent)
    : QObject(parent), m_main(main), m_deps(std::move(deps))
{
}

void DialogCommands::install()
{
    frmmainHooks& hooks = m_main.hooks;
    hooks.N11Click = [this] { N11Click(); };
    hooks.N3Click = [this] { N3Click(); };
    hooks.N4Click = [this] { N4Click(); };
    hooks.N15Click = [this] { N15Click(); };
    hooks.N16Click = [this] { N16Click(); };
    MainHotkey& hotkey = m_deps.hotkey;
    hooks.SetHotKeyClick = [&hotkey](quint32 keyCode) { hotkey.SetHotKeyClick(keyCode); };
    hooks.RemoveHotKey = [&hotkey] { hotkey.RemoveHotKey(); };
    // Whatever key it was, a hotkey press is a click of the one-click IP change.
    connect(&hotkey, &MainHotkey::HotKeyDown, m_main.onechangeline, &QAction::trigger);
}

QWidget* DialogCommands::mainWidget() const
{
    return &m_main;
}

AccountDialogContext DialogCommands::accountContext() const
{
    return {m_deps.state, m_deps.messages, m_deps.client, m_deps.machineIdentity};
}

void DialogCommands::CreateHiddenSettings()
{
    Form7 hidden(m_deps.state, m_deps.messages, m_deps.registry, m_deps.setlocaldns);
}

void DialogCommands::OpenRegistration(QWidget* parent)
{
    Form2 dialog(accountContext(), parent);
    dialog.exec();
}

void DialogCommands::OpenPasswordChange(QWidget* parent)
{
    Form4 dialog(accountContext(), parent);
    dialog.exec();
}

void DialogCommands::OpenSettings(QWidget* parent)
{
    Form7 dialog(m_deps.state, m_deps.messages, m_deps.registry, m_deps.setlocaldns, parent);
    dialog.exec();
}

OptionCheckResult DialogCommands::SaveOptions()
{
    return lumvex::SaveOptions(OptionControlsOf(m_main), m_deps.registry, m_deps.state.options,
                               m_deps.hotkey, m_deps.messages, &m_main);
}

OptionCheckResult DialogCommands::CheckOptionsForClose()
{
    return RunOptionChecks(OptionControlsOf(m_main), m_deps.messages, &m_main);
}

void DialogCommands::N11Click()
{
    OpenRegistration(mainWidget());
}

void DialogCommands::N3Click()
{
    m_deps.messages.OpenUrl(m_deps.userCentreUrl);
}

void DialogCommands::N4Click()
{
    OpenPasswordChange(mainWidget());
}

void DialogCommands::N15Click()
{
    OpenSettings(mainWidget());
}

void DialogCommands::N16Click()
{
    OpenSettings(mainWidget());
}

} // namespace lumvex
