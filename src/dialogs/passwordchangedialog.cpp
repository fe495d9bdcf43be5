#include "dialogs/passwordchangedialog.h"

#include "backend/serviceclient.h"
#include "dialogs/accountdialog.h"
#include "dialogs/captionfit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace lumvex {

namespace {

// The edits end at 108 + 170 = 278, which leaves 12 pixels to the right edge of the 290 wide
// client area.
constexpr int kLabelX = 10;
constexpr int kEditX = 108;
constexpr int kEditWidth = 170;
constexpr int kFirstRowY = 14;
constexpr int kRowStep = 30;

} // namespace

PasswordChangeDialog::PasswordChangeDialog(AccountDialogContext context, QWidget* parent)
    : AccountFormDialog(parent), m_context(std::move(context))
{
    setObjectName(QStringLiteral("Form4"));
    SetUpAccountDialog(*this, kClientWidth, kClientHeight, false);
    setWindowTitle(QStringLiteral("修改密码"));

    MakeEditRows(
        this,
        {
            {userIdCaption, "sLabel1", "用户名:", userIdEdit, "UserID", false},
            {oldPasswordCaption, "sLabel2", "旧密码:", oldPasswordEdit, "Upassword", true},
            {newPasswordCaption, "sLabel3", "新密码:", newPasswordEdit, "Upassword1", true},
            {confirmPasswordCaption, "sLabel4", "确认密码:", confirmPasswordEdit, "Upassword2",
             true},
        },
        {kLabelX, kEditX, kEditWidth, kFirstRowY, kRowStep});
    // The account is the one logged in, most of the time; the user may change it.
    userIdEdit->setText(m_context.state.login.UserName);
    submitButton = MakeButton(this, "sButton1", QStringLiteral("修  改"), 40, 141, 75, 25);
    cancelButton = MakeButton(this, "sButton2", QStringLiteral("取  消"), 176, 141, 75, 25);

    connect(submitButton, &QPushButton::clicked, this, &PasswordChangeDialog::submitClicked);
    connect(cancelButton, &QPushButton::clicked, this, &PasswordChangeDialog::reject);
}

// The texts are set here and not just in the constructor, so a dialog shown again follows the
// language in use at that time.
void PasswordChangeDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    CentreOnScreen(*this);
    updateTexts();
}

void PasswordChangeDialog::updateTexts()
{
    const auto L = [this](const char* english, const char* simplified) {
        return m_context.messages.localize(QString::fromUtf8(english),
                                           QString::fromUtf8(simplified));
    };
    setWindowTitle(L("Update Password", "修改密码"));
    userIdCaption->setText(L("UserID:", "用户名:"));
    oldPasswordCaption->setText(L("Password:", "旧密码:"));
    newPasswordCaption->setText(L("New Password:", "新密码:"));
    confirmPasswordCaption->setText(L("Confirm Password:", "确认密码:"));
    submitButton->setText(L("Submit", "修改"));
    cancelButton->setText(L("Cancel", "取消"));
    FitLabelColumn({userIdCaption, oldPasswordCaption, newPasswordCaption, confirmPasswordCaption},
                   {userIdEdit, oldPasswordEdit, newPasswordEdit, confirmPasswordEdit});
    // Each button is fitted as a row of its own, limited by its present right edge. QRect::right()
    // is left + width - 1, hence the + 1: a button at 40 with width 75 gives 114 + 1 = 115.
    for (QPushButton* button : {submitButton, cancelButton})
        FitCaptionRow({button}, button->geometry().right() + 1);
}

void PasswordChangeDialog::submitClicked()
{
    if (sending())
        return;
    const PasswordChangeInput input{userIdEdit->text(), oldPasswordEdit->text(),
                                    newPasswordEdit->text(), confirmPasswordEdit->text()};
    const Messages& messages = m_context.messages;
    if (const auto refusal = CheckPasswordChange(input)) {
        messages.WarnBox(messages.localize(refusal->message.english, refusal->message.simplified),
                         this);
        switch (refusal->focus) {
        case PasswordChangeFocus::UserId:
            userIdEdit->setFocus();
            break;
        case PasswordChangeFocus::OldPassword:
            oldPasswordEdit->setFocus();
            break;
        case PasswordChangeFocus::NewPassword:
            newPasswordEdit->setFocus();
            break;
        case PasswordChangeFocus::ConfirmPassword:
            confirmPasswordEdit->setFocus();
            break;
        }
        return;
    }

    send(m_context.client, Endpoint::PasswordChange, PasswordChangeFields(input),
         [this](const QString& reply) { tell(reply); });
}

void PasswordChangeDialog::tell(const QString& reply)
{
    const Messages& messages = m_context.messages;
    // A success is told in the information style; every refusal is a warning.
    const FormVerdict verdict = PasswordChangeVerdict(reply);
    const QString text = messages.localize(verdict.message.english, verdict.message.simplified);
    if (verdict.closeDialog) {
        messages.WarnBoxInformation(text, this);
        accept();
    } else {
        messages.WarnBox(text, this);
    }
}

} // namespace lumvex
