#pragma once

#include "app/loginflow.h"
#include "app/loginstate.h"
#include "app/messagepresenter.h"

#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace lumvex {

class Form5;
class Form6;
class LoginOptionsStore;
class ServiceClient;
class WebFetcher;
class WebPane;
class frmmain;

// What the login window needs from the program.
struct frmloginContext
{
    AppState& state;
    Messages messages;
    ServiceClient& client;
    LoginOptionsStore& options;
    // Pages of the banner and the notice board.
    std::shared_ptr<const WebFetcher> webFetcher;
    QByteArray webEncoding;
    // The main window being created; relabelled with this window, and given its labels
    // at an accepted login. May be null (the login window on its own).
    frmmain* mainWindow = nullptr;
    // The registration dialog, shown modally over `parent`; unset: the button does nothing.
    std::function<void(QWidget* parent)> runRegistration;
    QString UserCentreUrl;
    QString SiteUrl;
    QString ContactUrl;
};

// The login window: remembered account and language, banner, notice board beside it,
// registration and recharge, and the login command. Run it with exec(); it returns when
// the window closes, with state.login.LoggedIn telling whether an account was accepted.
class frmlogin final : public QDialog, private LoginFlowView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmlogin)

public:
    static constexpr int kClientWidth = 349;
    static constexpr int kClientHeight = 323;
    // The notice board sits this far right of the login window.
    static constexpr int kNoticeOffsetX = 355;
    static constexpr int kNoticeDelayMs = 1000;

    explicit frmlogin(frmloginContext context, QWidget* parent = nullptr);
    ~frmlogin() override;

    WebPane* wb1 = nullptr;
    QGroupBox* sGroupBox1 = nullptr;
    QLabel* sLabel1 = nullptr;
    QLineEdit* edt_user = nullptr;
    QLabel* sLabel2 = nullptr;
    QLineEdit* edt_pass = nullptr;
    QLabel* sLabel3 = nullptr;
    QComboBox* lang = nullptr;
    QCheckBox* chkpass = nullptr;
    QPushButton* sButton1 = nullptr;
    QPushButton* sButton2 = nullptr;
    QCheckBox* chkstatus = nullptr;
    QPushButton* sButton3 = nullptr;
    QPushButton* sButton4 = nullptr;
    QPushButton* btn_login = nullptr;
    QPushButton* btn_exit = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* Label3 = nullptr;
    QTimer* Timer1 = nullptr;

    // Dialogs this window made and still holds.
    Form5* _frmunit5 = nullptr; // notice board
    Form6* _frmunit6 = nullptr; // update notice, while it is shown

    frmmain* mainWindow() const { return m_context.mainWindow; }
    // True while a login command runs (its requests dispatch events meanwhile).
    bool loginRunning() const { return m_loginRunning; }

public Q_SLOTS:
    void FormCreate();
    void FormShow();
    void FormClose();
    void btn_loginClick();
    void edt_userKeyPress(int key);
    void edt_passKeyPress(int key);
    void btn_exitClick();
    void langChange();
    void langDblClick();
    void sButton1Click();
    void sButton2Click();
    void sButton3Click();
    void sButton4Click();
    void Timer1Timer();
    void WMMove();

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    void createControls();
    void centreOnScreen();

    // LoginFlowView
    QObject* boxParent() override { return this; }
    void focusUserName() override;
    void focusPassword() override;
    void showStatus(const QString& text) override;
    void hideStatus() override;
    void startUpdateReminder() override;
    void runUpdateNotice() override;
    void applyAcceptedLabels(const AcceptedLabels& labels) override;
    void closeLogin() override;
    bool abandoned() const override { return m_closed; }

    frmloginContext m_context;
    LoginFlow m_flow;
    bool m_loginRunning = false;
    bool m_closed = false;
    bool m_shownOnce = false;
};

} // namespace lumvex
