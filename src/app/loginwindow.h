#pragma once

#include "app/loginflow.h"
#include "common/appstate.h"
#include "common/messagepresenter.h"

#include <QDialog>
#include <QPointer>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace lumvex {

class LineCatalogue;
class LoginOptionsStore;
class NoticeBoard;
class ServiceClient;
class UpdateNoticeDialog;
class WebFetcher;
class WebPane;

// What the login window needs from the program.
struct LoginWindowContext
{
    AppState& state;
    // Receives the first line list of an accepted login.
    LineCatalogue& catalogue;
    Messages messages;
    ServiceClient& client;
    LoginOptionsStore& options;
    // Pages of the banner and the notice board.
    std::shared_ptr<const WebFetcher> webFetcher;
    QByteArray webEncoding;
    QString userCentreUrl;
    QString siteUrl;
    QString contactUrl;
};

// The login window: remembered account and language, banner, notice board beside it,
// registration and recharge, and the login command. Run it with exec(); it returns when
// the window closes, with state.login.LoggedIn telling whether an account was accepted.
// What concerns the rest of the program leaves as signals.
class LoginWindow final : public QDialog, private LoginFlowView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoginWindow)

public:
    static constexpr int kClientWidth = 349;
    static constexpr int kClientHeight = 323;
    // The notice board sits this far right of the login window.
    static constexpr int kNoticeOffsetX = 355;
    static constexpr int kNoticeDelayMs = 1000;

    explicit LoginWindow(LoginWindowContext context, QWidget* parent = nullptr);
    ~LoginWindow() override;

    WebPane* bannerPane = nullptr;
    QGroupBox* loginGroup = nullptr;
    QLabel* userNameCaption = nullptr;
    QLineEdit* userNameEdit = nullptr;
    QLabel* passwordCaption = nullptr;
    QLineEdit* passwordEdit = nullptr;
    QLabel* languageCaption = nullptr;
    QComboBox* languageSelector = nullptr;
    QCheckBox* rememberPasswordCheck = nullptr;
    QPushButton* registerButton = nullptr;
    QPushButton* rechargeButton = nullptr;
    QCheckBox* autoRedialCheck = nullptr;
    QPushButton* contactButton = nullptr;
    QPushButton* websiteButton = nullptr;
    QPushButton* loginButton = nullptr;
    QPushButton* closeButton = nullptr;
    QFrame* statusPanel = nullptr;
    QLabel* statusLabel = nullptr;
    // Shown in place of the registration, recharge and login buttons while a request of
    // the login waits: a busy bar and the button that cancels the wait (as Escape does).
    QProgressBar* waitProgress = nullptr;
    QPushButton* cancelWaitButton = nullptr;
    QTimer* noticeTimer = nullptr;

    // Dialogs this window made and still holds.
    NoticeBoard* noticeBoard = nullptr;
    UpdateNoticeDialog* updateNotice = nullptr; // while it is shown

    // True while a login command runs (the window handles events while its requests wait).
    bool loginRunning() const { return m_loginRunning; }
    // True while one of its requests waits for the back end.
    bool waiting() const { return m_waiting; }
    // The LanguageCode the remembered options chose while the window was made (before
    // anything could connect to languageChanged), or 0 when they chose none.
    int rememberedLanguage() const { return m_rememberedLanguage; }
    // The texts of every control for a language (1 Simplified, 2 English, 3 Traditional).
    void relabel(int languageCode);

public Q_SLOTS:
    // The login button, and Enter in either edit.
    void loginClicked();
    // A language chosen in the list: the program's language and both windows' texts.
    void languageChosen();
    // A double click on the list: Simplified Chinese and English change places.
    void toggleLanguage();
    void registerClicked();
    void rechargeClicked();
    void contactClicked();
    void websiteClicked();
    // Shows the notice board beside the window, once the window is visible.
    void noticeTick();
    // Abandons the login's wait: the window returns to how it was before the login button
    // was pressed, and whatever the back end answers later is ignored.
    void cancelWait();

Q_SIGNALS:
    void languageChanged(int languageCode);
    void registrationRequested();
    // A newer version was announced: the update reminder is to start.
    void updateReminderRequested();
    void loginAccepted(const AcceptedLabels& labels);

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Escape cancels a wait; otherwise it closes the window.
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    void createControls();
    void restoreRememberedOptions();
    // Lays the captioned controls out again for their present captions.
    void fitCaptions();
    void centreOnScreen();
    void loadBanner();
    void followWithNoticeBoard();

    // LoginFlowView
    QObject* boxParent() override { return this; }
    void focusUserName() override;
    void focusPassword() override;
    void showStatus(const QString& text) override;
    void hideStatus() override;
    void setWaiting(bool waiting) override;
    void startUpdateReminder() override;
    void runUpdateNotice() override;
    void showAcceptedLogin(const AcceptedLabels& labels) override;
    void closeLogin() override;
    bool abandoned() const override { return m_closed; }

    LoginWindowContext m_context;
    LoginFlow m_flow;
    bool m_loginRunning = false;
    bool m_waiting = false;
    QPointer<QWidget> m_focusBeforeWait;
    bool m_closed = false;
    bool m_shownOnce = false;
    int m_rememberedLanguage = 0;
};

} // namespace lumvex
