#pragma once

#include "dialogs/accountdialog.h"
#include "dialogs/accountdialogcontext.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace lumvex {

// The password change dialog. The user name starts as the logged-in account's (the
// passwords are left to type), and a successful change touches only the back end: the
// program keeps the password it logged in with until the next login.
class PasswordChangeDialog final : public AccountFormDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PasswordChangeDialog)
public:
    static constexpr int kClientWidth = 290;
    static constexpr int kClientHeight = 181;

    explicit PasswordChangeDialog(AccountDialogContext context, QWidget* parent = nullptr);

    QLabel* userIdCaption = nullptr;
    QLabel* oldPasswordCaption = nullptr;
    QLabel* newPasswordCaption = nullptr;
    QLabel* confirmPasswordCaption = nullptr;
    QLineEdit* userIdEdit = nullptr;
    QLineEdit* oldPasswordEdit = nullptr;
    QLineEdit* newPasswordEdit = nullptr;
    QLineEdit* confirmPasswordEdit = nullptr;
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
    AccountDialogContext m_context;
};

} // namespace lumvex
