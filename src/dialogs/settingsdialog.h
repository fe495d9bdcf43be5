#pragma once

#include "common/appstate.h"
#include "common/messagepresenter.h"
#include "platform/autostart.h"
#include "platform/registry.h"

#include <QDialog>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace lumvex {

// The settings dialog: the DNS servers to use once connected, whether to go to the tray
// after connecting and whether to start with the desktop session. Creating it loads the
// saved choices into the option globals (the program makes one hidden instance at start
// for that); OK stores them, Cancel forgets. Where the desktop offers no global hotkey it
// says so and names the command to bind instead.
class SettingsDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsDialog)
public:
    // Puts the machine's own DNS servers back ("aa") or writes the given ones.
    using SetLocalDns = std::function<void(const QString& servers)>;

    SettingsDialog(AppState& state, Messages messages, platform::Registry& registry,
                   SetLocalDns setLocalDns, QWidget* parent = nullptr);

    // What the desktop offers, given before the dialog is shown. Without an autostart the
    // start-with-the-session option is not shown; `globalKeys` false shows the note on
    // the hotkey.
    struct Desktop
    {
        platform::Autostart* autostart = nullptr;
        bool globalKeys = true;
        QString program; // the command's program name in the note
    };
    void setDesktop(Desktop desktop);

    QGroupBox* dnsGroup = nullptr;
    QRadioButton* dnsDefaultButton = nullptr;
    QRadioButton* dnsGoogleButton = nullptr;
    QRadioButton* dnsAliButton = nullptr;
    QRadioButton* dnsOpenDnsButton = nullptr;
    QRadioButton* dnsSecureButton = nullptr;
    QRadioButton* dnsCustomButton = nullptr;
    QLineEdit* customDnsEdit = nullptr;
    QGroupBox* otherGroup = nullptr;
    QCheckBox* minimizeToTrayCheck = nullptr;
    QCheckBox* autostartCheck = nullptr;
    QLabel* hotkeyNote = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

    // The checked DNS choice, 1 to 6, or 0 when none is checked.
    int checkedChoice() const;
    void setCheckedChoice(int index);

public Q_SLOTS:
    void okClicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void loadSaved();
    void updateTexts();
    void placeDesktopControls();
    QRadioButton* choiceButton(int index) const;

    AppState& m_state;
    Messages m_messages;
    platform::Registry& m_registry;
    SetLocalDns m_setLocalDns;
    QButtonGroup* m_choices = nullptr;
    Desktop m_desktop;
};

} // namespace lumvex
