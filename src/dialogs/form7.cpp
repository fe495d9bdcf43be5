/*
 * Connects the saved DNS and tray options with a set of radio buttons, an address field and a
 * check box. The constructor builds the widgets from the DnsChoices table and then calls
 * FormCreate, which loads the stored values, so merely creating the form already updates the
 * shared options. FormShow sets only texts and the enabled state and does not reload values. The
 * number of a choice is the same in the table, in the button group and in the saved setting, which
 * lets the methods pass it on without translation.
 */
#include "dialogs/form7.h"

#include "dialogs/accountdialog.h"
#include "dialogs/dnssettings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace lumvex {

namespace {

constexpr int kClientWidth = 420;
constexpr int kClientHeight = 318;
constexpr int kChoiceX = 14;
constexpr int kFirstChoiceY = 22;
constexpr int kChoiceStep = 26;
constexpr int kChoiceWidth = 380;
constexpr int kCustomChoiceWidth = 110;

} // namespace

Form7::Form7(AppState& state, Messages messages, platform::Registry& registry,
             SetLocalDns setlocaldns, QWidget* parent)
    : QDialog(parent), m_state(state), m_messages(std::move(messages)), m_registry(registry),
      m_setlocaldns(std::move(setlocaldns))
{
    setObjectName(QStringLiteral("Form7"));
    SetUpAccountDialog(*this, kClientWidth, kClientHeight, true);
    setWindowTitle(QStringLiteral("设置"));

    sGroupBox1 = new QGroupBox(QStringLiteral("DNS设置"), this);
    sGroupBox1->setObjectName(QStringLiteral("sGroupBox1"));
    sGroupBox1->setGeometry(8, 8, kClientWidth - 16, 190);
    m_choices = new QButtonGroup(this);
    // Position i holds the member for choice i + 1, so choice 3 is sRadioButton7 and choice 4 is
    // sRadioButton4. The order has to follow the table's index values, not the names.
    QRadioButton** buttons[] = {&sRadioButton2, &sRadioButton3, &sRadioButton7,
                                &sRadioButton4, &sRadioButton5, &sRadioButton6};
    int y = kFirstChoiceY;
    for (const DnsChoiceRow& row : DnsChoices()) {
        auto* button = new QRadioButton(row.simplified, sGroupBox1);
        button->setObjectName(row.button);
        // The custom choice gets a narrow button, 110 instead of 380 pixels, to leave room for the
        // address field beside it.
        const bool custom = row.index == kCustomDnsChoice;
        button->setGeometry(kChoiceX, y, custom ? kCustomChoiceWidth : kChoiceWidth, 20);
        // With the index as its identifier, checkedId() gives the DNS choice directly.
        m_choices->addButton(button, row.index);
        *buttons[row.index - 1] = button;
        y += kChoiceStep;
    }
    sRadioButton5->setToolTip(QStringLiteral(
        "此DNS拦截钓鱼、病毒、木马等网站  增强网银、证券、购物、游戏、隐私信息安全"));
    // After the loop y is one step past the last button, so y - kChoiceStep is that button's row.
    // With six rows this is 22 + 5 * 26 = 152. The custom choice has to stay last in the table for
    // the field to stand next to it.
    dnsiptxt = MakeEdit(sGroupBox1, "dnsiptxt", kChoiceX + kCustomChoiceWidth + 4, y - kChoiceStep,
                        250, false);
    dnsiptxt->setToolTip(QStringLiteral("输入你想设置的DNS服务器IP地址，2个地址之间用逗号分开"));
    sRadioButton2->setChecked(true);

    sGroupBox2 = new QGroupBox(QStringLiteral("其它设置"), this);
    sGroupBox2->setObjectName(QStringLiteral("sGroupBox2"));
    sGroupBox2->setGeometry(8, 206, kClientWidth - 16, 56);
    taskmincheck = new QCheckBox(QStringLiteral("连接成功后最小化到任务栏"), sGroupBox2);
    taskmincheck->setObjectName(QStringLiteral("taskmincheck"));
    taskmincheck->setGeometry(kChoiceX, 24, kChoiceWidth, 20);

    sButton1 = MakeButton(this, "sButton1", QStringLiteral("确认"), 118, 276, 75, 25);
    sButton2 = MakeButton(this, "sButton2", QStringLiteral("取消"), 226, 276, 75, 25);
    connect(sButton1, &QPushButton::clicked, this, &Form7::sButton1Click);
    connect(sButton2, &QPushButton::clicked, this, &Form7::sButton2Click);

    // Has to come last, because it uses the button group, the check box and the address field.
    FormCreate();
}

QRadioButton* Form7::choiceButton(int index) const
{
    return qobject_cast<QRadioButton*>(m_choices->button(index));
}

int Form7::checkedChoice() const
{
    // The group reports -1 when no button is checked, which becomes 0.
    return qMax(0, m_choices->checkedId());
}

void Form7::setCheckedChoice(int index)
{
    // An index without a button, such as 0, gives null here and falls through to clearing the
    // whole group.
    if (QRadioButton* button = choiceButton(index)) {
        button->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked; let go of it for a moment.
    m_choices->setExclusive(false);
    for (QAbstractButton* button : m_choices->buttons())
        button->setChecked(false);
    // Restored only after all buttons are cleared; from here on, checking one button again
    // releases the others.
    m_choices->setExclusive(true);
}

void Form7::FormCreate()
{
    const SettingsDialogState loaded = LoadSettingsDialog(m_registry, m_state.options);
    setCheckedChoice(loaded.checkedChoice);
    taskmincheck->setChecked(loaded.taskmincheck);
    // The field starts from a fixed text whichever choice was loaded.
    dnsiptxt->setText(kInitialCustomDns);
}

void Form7::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    CentreOnScreen(*this);
    FormShow();
}

void Form7::FormShow()
{
    const auto L = [this](const QString& english, const QString& simplified) {
        return m_messages.localize(english, simplified);
    };
    setWindowTitle(L(QStringLiteral("Advanced settings"), QStringLiteral("高级设置")));
    sButton1->setText(L(QStringLiteral("OK"), QStringLiteral("确认")));
    sButton2->setText(L(QStringLiteral("Cancel"), QStringLiteral("取消")));
    sGroupBox2->setTitle(L(QStringLiteral("Other"), QStringLiteral("其它")));
    taskmincheck->setText(L(QStringLiteral("Minimized to the tray After successful"),
                            QStringLiteral("连接成功后最小化到任务栏")));
    sGroupBox1->setTitle(L(QStringLiteral("DNS Settings"), QStringLiteral("DNS设置")));
    // Relies on the constructor having added a button for every table row under the row's index.
    for (const DnsChoiceRow& row : DnsChoices())
        choiceButton(row.index)->setText(L(row.english, row.simplified));

    const bool connected = m_state.connection.VpnConnected;
    // The tray option is locked while the VPN is connected, but the DNS choices stay open. The
    // check box is switched along with its group because a widget disabled explicitly stays
    // disabled when its parent is enabled again.
    sGroupBox2->setEnabled(!connected);
    taskmincheck->setEnabled(!connected);
}

void Form7::sButton1Click()
{
    const SettingsDialogInput input{checkedChoice(), dnsiptxt->text(), taskmincheck->isChecked()};
    const SettingsSaveResult result =
        SaveSettingsDialog(input, m_registry, m_state.options, m_state.network, m_setlocaldns);
    // An empty custom address is the one result that keeps the form open; any other result accepts
    // it.
    if (result == SettingsSaveResult::CustomDnsEmpty) {
        m_messages.WarnBox(m_messages.localize(QStringLiteral("DNS IP can not be empty"),
                                               QStringLiteral("DNS IP不能为空")),
                           this);
        return;
    }
    accept();
}

void Form7::sButton2Click()
{
    reject();
}

} // namespace lumvex
