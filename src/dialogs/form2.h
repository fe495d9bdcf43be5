#pragma once

#include "dialogs/accountdialogcontext.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace lumvex {

// The registration dialog: checks the input, sends it with the machine's identity and
// tells the user the back end's verdict. Each opening makes a new dialog, runs it
// modally and destroys it; it closes itself after a successful registration.
class Form2 final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Form2)
public:
    static constexpr int kClientWidth = 287;
    static constexpr int kClientHeight = 381;

    explicit Form2(AccountDialogContext context, QWidget* parent = nullptr);

    QLabel* sLabel1 = nullptr;
    QLabel* sLabel2 = nullptr;
    QLabel* sLabel3 = nullptr;
    QLabel* sLabel4 = nullptr;
    QLabel* sLabel5 = nullptr;
    QLabel* sLabel6 = nullptr;
    QLabel* sLabel8 = nullptr;
    QLabel* sLabel7 = nullptr;
    QLabel* sLabel9 = nullptr;
    QLineEdit* UserID = nullptr;
    QLineEdit* Upassword = nullptr;
    QLineEdit* Upassword2 = nullptr;
    QLineEdit* User_True = nullptr;
    QLineEdit* User_Mobile = nullptr;
    QLineEdit* Email_Address = nullptr;
    QLineEdit* User_QQ = nullptr;
    QLineEdit* User_Address = nullptr;
    QPushButton* sButton1 = nullptr;
    QPushButton* sButton2 = nullptr;

public Q_SLOTS:
    void FormShow();
    void sButton1Click();
    void sButton2Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString localize(const MessageText& text) const;

    AccountDialogContext m_context;
};

} // namespace lumvex
