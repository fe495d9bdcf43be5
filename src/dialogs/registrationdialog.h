#pragma once

#include "dialogs/accountdialog.h"
#include "dialogs/accountdialogcontext.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace lumvex {

// The registration dialog: checks the input, sends it with the machine's identity and
// tells the user the back end's verdict. Each opening makes a new dialog, runs it
// modally and destroys it; it closes itself after a successful registration.
class RegistrationDialog final : public AccountFormDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RegistrationDialog)
public:
    static constexpr int kClientWidth = 287;
    static constexpr int kClientHeight = 381;

    explicit RegistrationDialog(AccountDialogContext context, QWidget* parent = nullptr);

    QLabel* userIdCaption = nullptr;
    QLabel* passwordCaption = nullptr;
    QLabel* confirmPasswordCaption = nullptr;
    QLabel* fullNameCaption = nullptr;
    QLabel* phoneCaption = nullptr;
    QLabel* emailCaption = nullptr;
    QLabel* qqCaption = nullptr;
    QLabel* addressCaption = nullptr;
    QLabel* contactHintLabel = nullptr;
    QLineEdit* userIdEdit = nullptr;
    QLineEdit* passwordEdit = nullptr;
    QLineEdit* confirmPasswordEdit = nullptr;
    QLineEdit* fullNameEdit = nullptr;
    QLineEdit* phoneEdit = nullptr;
    QLineEdit* emailEdit = nullptr;
    QLineEdit* qqEdit = nullptr;
    QLineEdit* addressEdit = nullptr;
    QPushButton* submitButton = nullptr;
    QPushButton* cancelButton = nullptr;

public Q_SLOTS:
    void submitClicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateTexts();
    // The verdict of the back end's reply.
    void tell(const QString& reply);
    QString localize(const MessageText& text) const;

    AccountDialogContext m_context;
};

} // namespace lumvex
