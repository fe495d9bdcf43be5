#pragma once

#include "app/loginstate.h"
#include "app/messagepresenter.h"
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
class Form7 final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Form7)
public:
    // Puts the machine's own DNS servers back ("aa") or writes the given ones.
    using SetLocalDns = std::function<void(const QString& dnsipgroup)>;

    Form7(AppState& state, Messages messages, platform::Registry& registry, SetLocalDns setlocaldns,
          QWidget* parent = nullptr);

    QGroupBox* sGroupBox1 = nullptr; // DNS
    QRadioButton* sRadioButton2 = nullptr;
    QRadioButton* sRadioButton3 = nullptr;
    QRadioButton* sRadioButton7 = nullptr;
    QRadioButton* sRadioButton4 = nullptr;
    QRadioButton* sRadioButton5 = nullptr;
    QRadioButton* sRadioButton6 = nullptr;
    QLineEdit* dnsiptxt = nullptr;
    QGroupBox* sGroupBox2 = nullptr; // other
    QCheckBox* taskmincheck = nullptr;
    QPushButton* sButton1 = nullptr;
    QPushButton* sButton2 = nullptr;

    // The checked DNS choice, 1 to 6, or 0 when none is checked.
    int checkedChoice() const;
    void setCheckedChoice(int index);

public Q_SLOTS:
    void FormCreate();
    void FormShow();
    void sButton1Click();
    void sButton2Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QRadioButton* choiceButton(int index) const;

    AppState& m_state;
    Messages m_messages;
    platform::Registry& m_registry;
    SetLocalDns m_setlocaldns;
    QButtonGroup* m_choices = nullptr;
};

} // namespace lumvex
