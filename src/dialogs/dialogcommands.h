#pragma once

#include "common/appstate.h"
#include "common/messagepresenter.h"
#include "dialogs/accountdialogcontext.h"
#include "dialogs/settingsdialog.h"
#include "platform/registry.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace lumvex {

class ServiceClient;

// The account and settings commands of the main window and its tray menu: each opens its
// dialog modally over the window, or the recharge page.
class DialogCommands final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DialogCommands)
public:
    struct Dependencies
    {
        AppState& state;
        Messages messages;
        platform::Registry& registry;
        ServiceClient& client;
        QString userCentreUrl; // the recharge page
        std::function<MachineIdentity()> machineIdentity;
        SettingsDialog::SetLocalDns setLocalDns;
        // What the settings dialog offers of the desktop (see SettingsDialog::Desktop);
        // `globalKeys` asked each time the dialog opens, none: there are.
        platform::Autostart* autostart = nullptr;
        std::function<bool()> globalKeys;
        QString program = QStringLiteral("lumvex");
    };

    // `window`: the window the dialogs open over (the main window).
    DialogCommands(QWidget* window, Dependencies deps, QObject* parent = nullptr);

    // The hidden settings dialog the program makes at start: its creation loads the
    // saved DNS choice and tray option into the option globals.
    void createHiddenSettings();

    // A registration dialog over `parent`, run modally and destroyed (closed while it
    // sends its form, once the reply has been told); the login window's "帐户注册" opens it
    // the same way.
    void openRegistration(QWidget* parent);
    void openPasswordChange(QWidget* parent);
    void openSettings(QWidget* parent);

public Q_SLOTS:
    void registrationClicked();
    void rechargeClicked();
    void passwordChangeClicked();
    void settingsClicked();

private:
    AccountDialogContext accountContext() const;

    QPointer<QWidget> m_window;
    Dependencies m_deps;
};

} // namespace lumvex
