#include "dialogs/dialogcommands.h"

#include "dialogs/passwordchangedialog.h"
#include "dialogs/registrationdialog.h"

#include <QWidget>
#include <memory>

namespace lumvex {

// The dependencies hold references to the state, registry and client, so those must outlive this
// object.
DialogCommands::DialogCommands(QWidget* window, Dependencies deps, QObject* parent)
    : QObject(parent), m_window(window), m_deps(std::move(deps))
{
}

AccountDialogContext DialogCommands::accountContext() const
{
    return {m_deps.state, m_deps.messages, m_deps.client, m_deps.machineIdentity};
}

void DialogCommands::createHiddenSettings()
{
    // Built for the effect of its constructor and destroyed at once, without exec.
    SettingsDialog hidden(m_deps.state, m_deps.messages, m_deps.registry, m_deps.setLocalDns);
}

void DialogCommands::openRegistration(QWidget* parent)
{
    auto dialog = std::make_unique<RegistrationDialog>(accountContext(), parent);
    dialog->exec();
    AccountFormDialog::Release(std::move(dialog));
}

void DialogCommands::openPasswordChange(QWidget* parent)
{
    auto dialog = std::make_unique<PasswordChangeDialog>(accountContext(), parent);
    dialog->exec();
    AccountFormDialog::Release(std::move(dialog));
}

void DialogCommands::openSettings(QWidget* parent)
{
    SettingsDialog dialog(m_deps.state, m_deps.messages, m_deps.registry, m_deps.setLocalDns,
                          parent);
    dialog.setDesktop({.autostart = m_deps.autostart,
                       .globalKeys = !m_deps.globalKeys || m_deps.globalKeys(),
                       .program = m_deps.program});
    dialog.exec();
}

void DialogCommands::registrationClicked()
{
    openRegistration(m_window);
}

void DialogCommands::rechargeClicked()
{
    m_deps.messages.OpenUrl(m_deps.userCentreUrl);
}

void DialogCommands::passwordChangeClicked()
{
    openPasswordChange(m_window);
}

void DialogCommands::settingsClicked()
{
    openSettings(m_window);
}

} // namespace lumvex
