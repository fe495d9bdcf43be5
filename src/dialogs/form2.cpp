/*
 * Builds a fixed-size form, words it when shown and carries one submission from the edit fields to
 * the back end. The constructor creates the widgets with simplified Chinese texts, and showEvent
 * has FormShow replace them with whatever Messages picks. A click on sButton1 copies the fields
 * into one input value that serves both the local check and the request, so what was checked is
 * what is sent. Only a verdict with closeDialog set accepts the dialog; a refusal or another
 * verdict leaves it open with the typed text still there.
 */
#include "dialogs/form2.h"

#include "backend/serviceclient.h"
#include "dialogs/accountdialog.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace lumvex {

namespace {

constexpr int kLabelX = 12;
// The edits end at 108 + 163 = 271, which leaves 16 of the 287 pixels of client width free on the
// right.
constexpr int kEditX = 108;
constexpr int kEditWidth = 163;
constexpr int kFirstRowY = 16;
constexpr int kRowStep = 32;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 30;
constexpr int kButtonFontPixels = 15;

} // namespace

Form2::Form2(AccountDialogContext context, QWidget* parent)
    : QDialog(parent), m_context(std::move(context))
{
    setObjectName(QStringLiteral("Form2"));
    SetUpAccountDialog(*this, kClientWidth, kClientHeight, true);
    setWindowTitle(QStringLiteral("帐户注册"));

    // Rows are listed from top to bottom, so QQ stands above the address although its label has
    // the higher number. The call has to come before anything that uses the label and edit
    // members, because FormShow and the click handler use them without a null check.
    const int rowsEnd =
        MakeEditRows(this,
                     {
                         {sLabel1, "sLabel1", "用户名:", UserID, "UserID", false},
                         {sLabel2, "sLabel2", "密码:", Upassword, "Upassword", true},
                         {sLabel3, "sLabel3", "确认密码:", Upassword2, "Upassword2", true},
                         {sLabel4, "sLabel4", "姓名:", User_True, "User_True", false},
                         {sLabel5, "sLabel5", "电话:", User_Mobile, "User_Mobile", false},
                         {sLabel6, "sLabel6", "邮箱:", Email_Address, "Email_Address", false},
                         {sLabel8, "sLabel8", "QQ:", User_QQ, "User_QQ", false},
                         {sLabel7, "sLabel7", "地址：", User_Address, "User_Address", false},
                     },
                     {kLabelX, kEditX, kEditWidth, kFirstRowY, kRowStep});

    sLabel9 = new QLabel(QStringLiteral("联系信息至少要填写一项"), this);
    sLabel9->setObjectName(QStringLiteral("sLabel9"));
    // The hint hangs on rowsEnd and moves down when a row is added, while the buttons hang on the
    // bottom edge and stay put. Its width is 287 - 2 * 12 = 263.
    sLabel9->setGeometry(kLabelX, rowsEnd + 4, kClientWidth - 2 * kLabelX, 40);
    sLabel9->setWordWrap(true);
    QPalette red = sLabel9->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    sLabel9->setPalette(red);

    // Measured from the bottom: 381 - 30 - 16 = 335.
    const int buttonY = kClientHeight - kButtonHeight - 16;
    sButton1 = MakeButton(this, "sButton1", QStringLiteral("注  册"), 36, buttonY, kButtonWidth,
                          kButtonHeight);
    // Mirrors sButton1: 287 - 36 - 90 = 161, so both buttons keep 36 pixels to their side of the
    // form.
    sButton2 = MakeButton(this, "sButton2", QStringLiteral("取  消"),
                          kClientWidth - 36 - kButtonWidth, buttonY, kButtonWidth, kButtonHeight);
    // Starts from the dialog's own font, so the family stays and only weight and size change.
    QFont bold = font();
    bold.setBold(true);
    bold.setPixelSize(kButtonFontPixels);
    sButton1->setFont(bold);
    sButton2->setFont(bold);

    connect(sButton1, &QPushButton::clicked, this, &Form2::sButton1Click);
    connect(sButton2, &QPushButton::clicked, this, &Form2::sButton2Click);
}

QString Form2::localize(const MessageText& text) const
{
    return m_context.messages.localize(text.english, text.simplified);
}

void Form2::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    CentreOnScreen(*this);
    FormShow();
}

void Form2::FormShow()
{
    const auto L = [this](const char* english, const char* simplified) {
        return m_context.messages.localize(QString::fromUtf8(english),
                                           QString::fromUtf8(simplified));
    };
    setWindowTitle(L("Register", "帐户注册"));
    sLabel1->setText(L("UserName:", "用户名:"));
    sLabel2->setText(L("Password:", "密码:"));
    sLabel3->setText(L("Confirm Password:", "确认密码:"));
    sLabel4->setText(L("Full name:", "姓名:"));
    sLabel5->setText(L("Phone:", "电话:"));
    sLabel6->setText(L("E-Mail:", "邮箱:"));
    sLabel8->setText(L("QQ:", "QQ:"));
    sLabel7->setText(L("Address:", "地址:"));
    sLabel9->setText(L("need to fill in 1", "联系信息至少要填写一项"));
    sButton1->setText(L("Submit", "注册"));
    sButton2->setText(L("Cancel", "取消"));
}

void Form2::sButton1Click()
{
    const RegistrationInput input{UserID->text(),    Upassword->text(),   Upassword2->text(),
                                  User_True->text(), User_Mobile->text(), Email_Address->text(),
                                  User_QQ->text(),   User_Address->text()};
    // The check also depends on whether the VPN is connected. A refusal ends the click here,
    // before any request is made.
    if (const auto refusal = CheckRegistration(input, m_context.state.connection.VpnConnected)) {
        m_context.messages.WarnBox(localize(refusal->message), this);
        switch (refusal->focus) {
        case RegistrationFocus::UserID:
            UserID->setFocus();
            break;
        case RegistrationFocus::Upassword:
            Upassword->setFocus();
            break;
        case RegistrationFocus::Upassword2:
            Upassword2->setFocus();
            break;
        // The refusal names no field, so the focus is left alone.
        case RegistrationFocus::Unchanged:
            break;
        }
        return;
    }

    // The identity callback may be unset; the registration then goes out with a
    // default-constructed identity instead of calling an empty function.
    const MachineIdentity machine =
        m_context.machineIdentity ? m_context.machineIdentity() : MachineIdentity{};
    const QString reply =
        m_context.client.post(Endpoint::Register, RegistrationFields(input, machine));
    // Lets events that queued up during the request run before the verdict is shown. The input and
    // the reply are already held locally, so edits made now do not change this submission.
    QCoreApplication::processEvents();

    const FormVerdict verdict = RegistrationVerdict(reply);
    m_context.messages.WarnBox(localize(verdict.message), this);
    if (verdict.closeDialog)
        accept();
}

void Form2::sButton2Click()
{
    reject();
}

} // namespace lumvex
