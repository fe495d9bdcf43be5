#pragma once

#include "dialogs/accountdialogcontext.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace lumvex {

// The password change dialog. Nothing is filled in from the logged-in account and a
// successful change touches only the back end: the program keeps the password it logged
// in with until the next login.
class Form4 final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Form4)
public:
    static constexpr int kClientWidth = 290;
    static constexpr int kClientHeight = 181;

    explicit Form4(AccountDialogContext context, QWidget* parent = nullptr);

    QLabel* sLabel1 = nullptr;
    QLabel* sLabel2 = nullptr;
    QLabel* sLabel3 = nullptr;
    QLabel* sLabel4 = nullptr;
    QLineEdit* UserID = nullptr;
    QLineEdit* Upassword = nullptr;
    QLineEdit* Upassword1 = nullptr;
    QLineEdit* Upassword2 = nullptr;
    QPushButton* sButton1 = nullptr;
    QPushButton* sButton2 = nullptr;

public Q_SLOTS:
    void FormShow();
    void sButton1Click();
    void sButton2Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    AccountDialogContext m_context;
};

} // namespace lumvex
