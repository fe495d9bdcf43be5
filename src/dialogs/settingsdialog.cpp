#include "dialogs/settingsdialog.h"

#include "dialogs/accountdialog.h"
#include "dialogs/captionfit.h"
#include "dialogs/dnssettings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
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
// The "other" group and what follows it: one row per check box, the note below the
// group, then the buttons.
constexpr int kOtherGroupY = 206;
constexpr int kOtherGroupHeight = 56;
constexpr int kOtherRowStep = 26;
constexpr int kNoteGap = 6;
constexpr int kNoteHeight = 44;
constexpr int kButtonGap = 14;
constexpr int kButtonHeight = 25;
constexpr int kBottomMargin = kClientHeight - 276 - kButtonHeight;

} // namespace

SettingsDialog::SettingsDialog(AppState& state, Messages messages, platform::Registry& registry,
                               SetLocalDns setLocalDns, QWidget* parent)
    : QDialog(parent), m_state(state), m_messages(std::move(messages)), m_registry(registry),
      m_setLocalDns(std::move(setLocalDns))
{
    setObjectName(QStringLiteral("Form7"));
    SetUpAccountDialog(*this, kClientWidth, kClientHeight, true);
    setWindowTitle(QStringLiteral("设置"));

    dnsGroup = new QGroupBox(QStringLiteral("DNS设置"), this);
    dnsGroup->setObjectName(QStringLiteral("sGroupBox1"));
    dnsGroup->setGeometry(8, 8, kClientWidth - 16, 190);
    m_choices = new QButtonGroup(this);
    QRadioButton** buttons[] = {&dnsDefaultButton, &dnsGoogleButton, &dnsAliButton,
                                &dnsOpenDnsButton, &dnsSecureButton, &dnsCustomButton};
    int y = kFirstChoiceY;
    for (const DnsChoiceRow& row : DnsChoices()) {
        auto* button = new QRadioButton(row.simplified, dnsGroup);
        button->setObjectName(row.button);
        const bool custom = row.index == kCustomDnsChoice;
        button->setGeometry(kChoiceX, y, custom ? kCustomChoiceWidth : kChoiceWidth, 20);
        m_choices->addButton(button, row.index);
        *buttons[row.index - 1] = button;
        y += kChoiceStep;
    }
    customDnsEdit = MakeEdit(dnsGroup, "dnsiptxt", kChoiceX + kCustomChoiceWidth + 4,
                             y - kChoiceStep, 250, false);
    dnsDefaultButton->setChecked(true);

    otherGroup = new QGroupBox(QStringLiteral("其它设置"), this);
    otherGroup->setObjectName(QStringLiteral("sGroupBox2"));
    otherGroup->setGeometry(8, kOtherGroupY, kClientWidth - 16, kOtherGroupHeight);
    minimizeToTrayCheck = new QCheckBox(QStringLiteral("连接成功后最小化到任务栏"), otherGroup);
    minimizeToTrayCheck->setObjectName(QStringLiteral("taskmincheck"));
    minimizeToTrayCheck->setGeometry(kChoiceX, 24, kChoiceWidth, 20);
    autostartCheck = new QCheckBox(QStringLiteral("登录桌面时自动启动"), otherGroup);
    autostartCheck->setObjectName(QStringLiteral("autostartcheck"));
    autostartCheck->setGeometry(kChoiceX, 24 + kOtherRowStep, kChoiceWidth, 20);
    autostartCheck->hide();
    hotkeyNote = new QLabel(this);
    hotkeyNote->setObjectName(QStringLiteral("hotkeynote"));
    hotkeyNote->setWordWrap(true);
    hotkeyNote->setTextFormat(Qt::PlainText);
    hotkeyNote->hide();

    okButton = MakeButton(this, "sButton1", QStringLiteral("确认"), 118, 276, 75, 25);
    cancelButton = MakeButton(this, "sButton2", QStringLiteral("取消"), 226, 276, 75, 25);
    connect(okButton, &QPushButton::clicked, this, &SettingsDialog::okClicked);
    connect(cancelButton, &QPushButton::clicked, this, &SettingsDialog::reject);

    loadSaved();
}

// Null for an index without a button: the group finds nothing, and qobject_cast passes null
// through.
QRadioButton* SettingsDialog::choiceButton(int index) const
{
    return qobject_cast<QRadioButton*>(m_choices->button(index));
}

// checkedId is -1 when no button is checked; that becomes 0, an index no button has.
int SettingsDialog::checkedChoice() const
{
    return qMax(0, m_choices->checkedId());
}

// An index without a button, such as 0, unchecks them all, so checkedChoice and this method agree
// on what 0 means.
void SettingsDialog::setCheckedChoice(int index)
{
    if (QRadioButton* button = choiceButton(index)) {
        button->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked; let go of it for a moment.
    m_choices->setExclusive(false);
    for (QAbstractButton* button : m_choices->buttons())
        button->setChecked(false);
    // Must be switched back on, or later clicks could leave several choices checked.
    m_choices->setExclusive(true);
}

// Called from the constructor only; showing the same dialog again keeps what the widgets hold.
void SettingsDialog::loadSaved()
{
    const SettingsDialogState loaded = LoadSettingsDialog(m_registry, m_state.options);
    setCheckedChoice(loaded.checkedChoice);
    minimizeToTrayCheck->setChecked(loaded.minimizeToTray);
    customDnsEdit->setText(loaded.customServers);
}

void SettingsDialog::setDesktop(Desktop desktop)
{
    m_desktop = std::move(desktop);
    if (m_desktop.program.isEmpty())
        m_desktop.program = QStringLiteral("lumvex");
    placeDesktopControls();
}

// The dialog keeps its size when the desktop has nothing to add; each added control
// makes it taller by its row.
void SettingsDialog::placeDesktopControls()
{
    const bool autostart = m_desktop.autostart != nullptr;
    autostartCheck->setVisible(autostart);
    if (autostart)
        autostartCheck->setChecked(m_desktop.autostart->enabled());
    const int groupHeight = kOtherGroupHeight + (autostart ? kOtherRowStep : 0);
    otherGroup->resize(otherGroup->width(), groupHeight);
    int y = kOtherGroupY + groupHeight;
    hotkeyNote->setVisible(!m_desktop.globalKeys);
    if (!m_desktop.globalKeys) {
        hotkeyNote->setGeometry(8 + kChoiceX, y + kNoteGap, kClientWidth - 16 - 2 * kChoiceX,
                                kNoteHeight);
        y += kNoteGap + kNoteHeight;
    }
    y += kButtonGap;
    for (QPushButton* button : {okButton, cancelButton})
        button->move(button->x(), y);
    setFixedSize(kClientWidth, y + kButtonHeight + kBottomMargin);
}

void SettingsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_desktop.autostart)
        autostartCheck->setChecked(m_desktop.autostart->enabled());
    CentreOnScreen(*this);
    updateTexts();
}

void SettingsDialog::updateTexts()
{
    const auto L = [this](const QString& english, const QString& simplified) {
        return m_messages.localize(english, simplified);
    };
    setWindowTitle(L(QStringLiteral("Advanced settings"), QStringLiteral("高级设置")));
    okButton->setText(L(QStringLiteral("OK"), QStringLiteral("确认")));
    cancelButton->setText(L(QStringLiteral("Cancel"), QStringLiteral("取消")));
    otherGroup->setTitle(L(QStringLiteral("Other"), QStringLiteral("其它")));
    minimizeToTrayCheck->setText(L(QStringLiteral("Minimized to the tray After successful"),
                                   QStringLiteral("连接成功后最小化到任务栏")));
    dnsGroup->setTitle(L(QStringLiteral("DNS Settings"), QStringLiteral("DNS设置")));
    for (const DnsChoiceRow& row : DnsChoices())
        choiceButton(row.index)->setText(L(row.english, row.simplified));
    dnsSecureButton->setToolTip(
        L(QStringLiteral("This DNS blocks phishing, virus and trojan sites, for safer online "
                         "banking, trading, shopping, gaming and private data"),
          QStringLiteral(
              "此DNS拦截钓鱼、病毒、木马等网站  增强网银、证券、购物、游戏、隐私信息安全")));
    customDnsEdit->setToolTip(
        L(QStringLiteral("The IP addresses of the DNS servers you want, two addresses separated "
                         "by a comma"),
          QStringLiteral("输入你想设置的DNS服务器IP地址，2个地址之间用逗号分开")));

    const int dnsRight = InnerRight(dnsGroup);
    for (const DnsChoiceRow& row : DnsChoices()) {
        if (row.index == kCustomDnsChoice)
            FitCaptionRow({dnsCustomButton, customDnsEdit}, dnsRight);
        else
            FitCaptionRow({choiceButton(row.index)}, dnsRight);
    }
    autostartCheck->setText(
        L(QStringLiteral("Start with the desktop session"), QStringLiteral("登录桌面时自动启动")));
    const QString command = m_desktop.program + QStringLiteral(" --change-ip");
    hotkeyNote->setText(
        L(QStringLiteral("This desktop gives the program no global hotkey. To change the IP "
                         "with a key, bind the command \"%1\" to it in the desktop's "
                         "keyboard settings."),
          QStringLiteral("此桌面不支持程序的全局热键。如需用按键换IP，请在桌面的键盘快捷键"
                         "设置中把命令“%1”绑定到该键。"))
            .arg(command));
    FitCaptionRow({minimizeToTrayCheck}, InnerRight(otherGroup));
    FitCaptionRow({autostartCheck}, InnerRight(otherGroup));
    for (QPushButton* button : {okButton, cancelButton})
        FitCaptionRow({button}, button->geometry().right() + 1);

    const bool connected = m_state.connection.VpnConnected;
    otherGroup->setEnabled(!connected);
    minimizeToTrayCheck->setEnabled(!connected);
}

void SettingsDialog::okClicked()
{
    const SettingsDialogInput input{checkedChoice(), customDnsEdit->text(),
                                    minimizeToTrayCheck->isChecked()};
    const SettingsSaveResult result =
        SaveSettingsDialog(input, m_registry, m_state.options, m_state.network, m_setLocalDns);
    switch (result) {
    case SettingsSaveResult::CustomDnsEmpty:
        m_messages.WarnBox(m_messages.localize(QStringLiteral("DNS IP can not be empty"),
                                               QStringLiteral("DNS IP不能为空")),
                           this);
        return;
    case SettingsSaveResult::CustomDnsInvalid:
        m_messages.WarnBox(m_messages.localize(QStringLiteral("DNS IP is incorrect"),
                                               QStringLiteral("DNS IP格式不正确")),
                           this);
        return;
    case SettingsSaveResult::Saved:
        break;
    }
    platform::Autostart* autostart = m_desktop.autostart;
    QString error;
    if (autostart && autostartCheck->isChecked() != autostart->enabled() &&
        !autostart->setEnabled(autostartCheck->isChecked(), &error)) {
        m_messages.WarnBox(m_messages.localize(QStringLiteral("The start with the desktop "
                                                              "session cannot be changed: ") +
                                                   error,
                                               QStringLiteral("无法更改自动启动设置：") + error),
                           this);
        autostartCheck->setChecked(autostart->enabled());
        return;
    }
    accept();
}

} // namespace lumvex
