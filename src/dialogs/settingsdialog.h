#pragma once

#include "common/appstate.h"
#include "common/messagepresenter.h"
#include "platform/registry.h"

#include <QDialog>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace lumvex {

// The settings dialog: the DNS servers to use once connected, and whether to go to the
// tray after connecting. Creating it loads the saved choices into the option globals (the
// program makes one hidden instance at start for that); OK stores them, Cancel forgets.
class SettingsDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsDialog)
public:
    // Puts the machine's own DNS servers back ("aa") or writes the given ones.
    using SetLocalDns = std::function<void(const QString& servers)>;

    SettingsDialog(AppState& state, Messages messages, platform::Registry& registry,
                   SetLocalDns setLocalDns, QWidget* parent = nullptr);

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
    QRadioButton* choiceButton(int index) const;

    AppState& m_state;
    Messages m_messages;
    platform::Registry& m_registry;
    SetLocalDns m_setLocalDns;
    QButtonGroup* m_choices = nullptr;
};

} // namespace lumvex
