#pragma once

#include "app/loginstate.h"
#include "app/messagepresenter.h"
#include "catalogue/startupoptions.h"
#include "dialogs/accountdialogcontext.h"
#include "dialogs/form7.h"
#include "dialogs/optionsaving.h"
#include "platform/registry.h"

#include <QObject>

class QWidget;

namespace lumvex {

class frmmain;
class MainHotkey;
class ServiceClient;

// The main window's option box read into plain values.
MainOptionControls OptionControlsOf(const frmmain& main);

// The account and settings commands of the main window and its tray menu, the option
// saving that the connect command and the close run, and the IP-change hotkey. install()
// attaches them to the main window's hooks and turns every hotkey press into a click of
// the hidden one-click IP change item.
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
        MainHotkey& hotkey;
        ServiceClient& client;
        QString userCentreUrl; // the recharge page
        std::function<MachineIdentity()> machineIdentity;
        Form7::SetLocalDns setlocaldns;
    };

    DialogCommands(frmmain& main, Dependencies deps, QObject* parent = nullptr);

    void install();

    // The hidden settings dialog the program makes at start: its creation loads the
    // saved DNS choice and tray option into the option globals.
    void CreateHiddenSettings();

    // A registration dialog over `parent`, run modally and destroyed; the login window's
    // "帐户注册" opens it the same way.
    void OpenRegistration(QWidget* parent);
    void OpenPasswordChange(QWidget* parent);
    void OpenSettings(QWidget* parent);

    // The option checks and saving of the main window's option box.
    OptionCheckResult SaveOptions();
    // The checks alone, as the close request runs them.
    OptionCheckResult CheckOptionsForClose();

public Q_SLOTS:
    void N11Click();
    void N3Click();
    void N4Click();
    void N15Click();
    void N16Click();

private:
    AccountDialogContext accountContext() const;
    QWidget* mainWidget() const;

    frmmain& m_main;
    Dependencies m_deps;
};

} // namespace lumvex
