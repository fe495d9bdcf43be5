#include "dialogs/registrationdialog.h"

#include "backend/serviceclient.h"
#include "dialogs/accountdialog.h"
#include "dialogs/captionfit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace lumvex {

namespace {

// With eight rows the last one starts at 16 + 7 * 32 = 240. The edits end at 108 + 163 = 271, 16
// pixels short of the 287 wide client area.
constexpr int kLabelX = 12;
constexpr int kEditX = 108;
constexpr int kEditWidth = 163;
constexpr int kFirstRowY = 16;
constexpr int kRowStep = 32;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 30;
constexpr int kButtonFontPixels = 15;

} // namespace

RegistrationDialog::RegistrationDialog(AccountDialogContext context, QWidget* parent)
    : AccountFormDialog(parent), m_context(std::move(context))
{
    setObjectName(QStringLiteral("Form2"));
    SetUpAccountDialog(*this, kClientWidth, kClientHeight, true);
    setWindowTitle(QStringLiteral("帐户注册"));

    const int rowsEnd =
        MakeEditRows(this,
                     {
                         {userIdCaption, "sLabel1", "用户名:", userIdEdit, "UserID", false},
                         {passwordCaption, "sLabel2", "密码:", passwordEdit, "Upassword", true},
                         {confirmPasswordCaption, "sLabel3", "确认密码:", confirmPasswordEdit,
                          "Upassword2", true},
                         {fullNameCaption, "sLabel4", "姓名:", fullNameEdit, "User_True", false},
                         {phoneCaption, "sLabel5", "电话:", phoneEdit, "User_Mobile", false},
                         {emailCaption, "sLabel6", "邮箱:", emailEdit, "Email_Address", false},
                         {qqCaption, "sLabel8", "QQ:", qqEdit, "User_QQ", false},
                         {addressCaption, "sLabel7", "地址：", addressEdit, "User_Address", false},
                     },
                     {kLabelX, kEditX, kEditWidth, kFirstRowY, kRowStep});

    contactHintLabel = new QLabel(QStringLiteral("联系信息至少要填写一项"), this);
    contactHintLabel->setObjectName(QStringLiteral("sLabel9"));
    contactHintLabel->setGeometry(kLabelX, rowsEnd + 4, kClientWidth - 2 * kLabelX, 40);
    contactHintLabel->setWordWrap(true);
    QPalette red = contactHintLabel->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    contactHintLabel->setPalette(red);

    const int buttonY = kClientHeight - kButtonHeight - 16;
    submitButton = MakeButton(this, "sButton1", QStringLiteral("注  册"), 36, buttonY, kButtonWidth,
                              kButtonHeight);
    cancelButton =
        MakeButton(this, "sButton2", QStringLiteral("取  消"), kClientWidth - 36 - kButtonWidth,
                   buttonY, kButtonWidth, kButtonHeight);
    QFont bold = font();
    bold.setBold(true);
    bold.setPixelSize(kButtonFontPixels);
    submitButton->setFont(bold);
    cancelButton->setFont(bold);

    connect(submitButton, &QPushButton::clicked, this, &RegistrationDialog::submitClicked);
    connect(cancelButton, &QPushButton::clicked, this, &RegistrationDialog::reject);
}

QString RegistrationDialog::localize(const MessageText& text) const
{
    return m_context.messages.localize(text.english, text.simplified);
}

// Runs for every show event; the captions given in the constructor serve only until then.
void RegistrationDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    CentreOnScreen(*this);
    updateTexts();
}

void RegistrationDialog::updateTexts()
{
    const auto L = [this](const char* english, const char* simplified) {
        return m_context.messages.localize(QString::fromUtf8(english),
                                           QString::fromUtf8(simplified));
    };
    setWindowTitle(L("Register", "帐户注册"));
    userIdCaption->setText(L("UserName:", "用户名:"));
    passwordCaption->setText(L("Password:", "密码:"));
    confirmPasswordCaption->setText(L("Confirm Password:", "确认密码:"));
    fullNameCaption->setText(L("Full name:", "姓名:"));
    phoneCaption->setText(L("Phone:", "电话:"));
    emailCaption->setText(L("E-Mail:", "邮箱:"));
    qqCaption->setText(L("QQ:", "QQ:"));
    addressCaption->setText(L("Address:", "地址:"));
    contactHintLabel->setText(L("need to fill in 1", "联系信息至少要填写一项"));
    submitButton->setText(L("Submit", "注册"));
    cancelButton->setText(L("Cancel", "取消"));
    // Captions and edits are listed in the same row order, QQ before address; a new row belongs at
    // the same place in both lists.
    FitLabelColumn({userIdCaption, passwordCaption, confirmPasswordCaption, fullNameCaption,
                    phoneCaption, emailCaption, qqCaption, addressCaption},
                   {userIdEdit, passwordEdit, confirmPasswordEdit, fullNameEdit, phoneEdit,
                    emailEdit, qqEdit, addressEdit});
    // Must follow the setText above, because the height a wrapped text needs depends on the text
    // and so on the language.
    FitWrappedLabel(contactHintLabel);
    for (QPushButton* button : {submitButton, cancelButton})
        FitCaptionRow({button}, button->geometry().right() + 1);
}

void RegistrationDialog::submitClicked()
{
    if (sending())
        return;
    const RegistrationInput input{
        userIdEdit->text(),   passwordEdit->text(), confirmPasswordEdit->text(),
        fullNameEdit->text(), phoneEdit->text(),    emailEdit->text(),
        qqEdit->text(),       addressEdit->text()};
    if (const auto refusal = CheckRegistration(input, m_context.state.connection.VpnConnected)) {
        m_context.messages.WarnBox(localize(refusal->message), this);
        switch (refusal->focus) {
        case RegistrationFocus::UserId:
            userIdEdit->setFocus();
            break;
        case RegistrationFocus::Password:
            passwordEdit->setFocus();
            break;
        case RegistrationFocus::ConfirmPassword:
            confirmPasswordEdit->setFocus();
            break;
        case RegistrationFocus::Unchanged:
            break;
        }
        return;
    }

    const MachineIdentity machine =
        m_context.machineIdentity ? m_context.machineIdentity() : MachineIdentity{};
    send(m_context.client, Endpoint::Register, RegistrationFields(input, machine),
         [this](const QString& reply) { tell(reply); });
}

void RegistrationDialog::tell(const QString& reply)
{
    // A success is told in the information style; every refusal is a warning.
    const FormVerdict verdict = RegistrationVerdict(reply);
    if (verdict.closeDialog) {
        m_context.messages.WarnBoxInformation(localize(verdict.message), this);
        accept();
    } else {
        m_context.messages.WarnBox(localize(verdict.message), this);
    }
}

} // namespace lumvex
