/*
 * Collects a user name, the old password and the new one twice, and turns one click into a checked
 * request to the back end. The constructor lays out the widgets, showEvent centres the dialog and
 * has FormShow set the texts, and sButton1Click does the rest. The steps run in a fixed order:
 * copy the fields, check the copy, post it, show the verdict. A refused check stops before the
 * post, and the dialog closes as accepted only when the verdict asks for it.
 */
#include "dialogs/form4.h"

#include "backend/serviceclient.h"
#include "dialogs/accountdialog.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace lumvex {

namespace {

constexpr int kLabelX = 10;
constexpr int kEditX = 108;
constexpr int kEditWidth = 170;
// The fourth row starts at 14 + 3 * 30 = 104, and a fifth would start at 134, so the buttons at
// 141 sit just below the rows. Adding a row means moving the buttons and raising kClientHeight.
constexpr int kFirstRowY = 14;
constexpr int kRowStep = 30;

} // namespace

Form4::Form4(AccountDialogContext context, QWidget* parent)
    : QDialog(parent), m_context(std::move(context))
{
    setObjectName(QStringLiteral("Form4"));
    SetUpAccountDialog(*this, kClientWidth, kClientHeight, false);
    setWindowTitle(QStringLiteral("修改密码"));

    MakeEditRows(this,
                 {
                     {sLabel1, "sLabel1", "用户名:", UserID, "UserID", false},
                     {sLabel2, "sLabel2", "旧密码:", Upassword, "Upassword", true},
                     {sLabel3, "sLabel3", "新密码:", Upassword1, "Upassword1", true},
                     {sLabel4, "sLabel4", "确认密码:", Upassword2, "Upassword2", true},
                 },
                 {kLabelX, kEditX, kEditWidth, kFirstRowY, kRowStep});
    // The buttons have fixed places: they span 40 to 115 and 176 to 251, which leaves 39 pixels on
    // the right of the 290 wide form.
    sButton1 = MakeButton(this, "sButton1", QStringLiteral("修  改"), 40, 141, 75, 25);
    sButton2 = MakeButton(this, "sButton2", QStringLiteral("取  消"), 176, 141, 75, 25);

    connect(sButton1, &QPushButton::clicked, this, &Form4::sButton1Click);
    connect(sButton2, &QPushButton::clicked, this, &Form4::sButton2Click);
}

void Form4::showEvent(QShowEvent* event)
{
    // FormShow runs at each show event, so the constructor's texts are replaced before the user
    // works with the form.
    QDialog::showEvent(event);
    CentreOnScreen(*this);
    FormShow();
}

void Form4::FormShow()
{
    const auto L = [this](const char* english, const char* simplified) {
        return m_context.messages.localize(QString::fromUtf8(english),
                                           QString::fromUtf8(simplified));
    };
    setWindowTitle(L("Update Password", "修改密码"));
    sLabel1->setText(L("UserID:", "用户名:"));
    sLabel2->setText(L("Password:", "旧密码:"));
    sLabel3->setText(L("New Password:", "新密码:"));
    sLabel4->setText(L("Confirm Password:", "确认密码:"));
    sButton1->setText(L("Submit", "修改"));
    sButton2->setText(L("Cancel", "取消"));
}

void Form4::sButton1Click()
{
    const PasswordChangeInput input{UserID->text(), Upassword->text(), Upassword1->text(),
                                    Upassword2->text()};
    const Messages& messages = m_context.messages;
    // The check sees only the four typed texts, with no connection state or stored account
    // involved.
    if (const auto refusal = CheckPasswordChange(input)) {
        messages.WarnBox(messages.localize(refusal->message.english, refusal->message.simplified),
                         this);
        // Each case moves the focus to the field the refusal names, so the user can correct it at
        // once; nothing is cleared.
        switch (refusal->focus) {
        case PasswordChangeFocus::UserID:
            UserID->setFocus();
            break;
        case PasswordChangeFocus::Upassword:
            Upassword->setFocus();
            break;
        case PasswordChangeFocus::Upassword1:
            Upassword1->setFocus();
            break;
        case PasswordChangeFocus::Upassword2:
            Upassword2->setFocus();
            break;
        }
        return;
    }

    const QString reply =
        m_context.client.post(Endpoint::PasswordChange, PasswordChangeFields(input));
    // Pending events run between the reply and its message; the reply is a local string and is not
    // affected by them.
    QCoreApplication::processEvents();

    const FormVerdict verdict = PasswordChangeVerdict(reply);
    messages.WarnBox(messages.localize(verdict.message.english, verdict.message.simplified), this);
    if (verdict.closeDialog)
        accept();
}

void Form4::sButton2Click()
{
    reject();
}

} // namespace lumvex
