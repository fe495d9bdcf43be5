#include "app/loginwindow.h"

#include "app/loginoptions.h"
#include "backend/serviceclient.h"
#include "backend/webpane.h"
#include "common/language.h"
#include "common/textflag.h"
#include "dialogs/captionfit.h"
#include "dialogs/noticeboard.h"
#include "dialogs/updatenoticedialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace lumvex {
namespace {

// The position is relative to the parent, so controls in the group box count from its corner, not
// the window's. The Qt parent also owns the widget, which is why nothing here deletes the
// controls.
template <typename W> W* Make(QWidget* parent, const char* name, int x, int y, int w, int h)
{
    auto* widget = new W(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y, int w,
                  int h)
{
    auto* label = Make<QLabel>(parent, name, x, y, w, h);
    label->setText(text);
    return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, int x, int y, int w,
                        int h)
{
    auto* button = Make<QPushButton>(parent, name, x, y, w, h);
    button->setText(text);
    return button;
}

} // namespace

// m_flow is built from members of m_context, because context has been moved from by then;
// m_context must therefore stay declared before m_flow. The controls have to exist before
// fitCaptions lays them out and restoreRememberedOptions fills them.
LoginWindow::LoginWindow(LoginWindowContext context, QWidget* parent)
    : QDialog(parent), m_context(std::move(context)),
      m_flow(m_context.state.login, m_context.catalogue, m_context.messages, m_context.client,
             m_context.options)
{
    setObjectName(QStringLiteral("frmlogin"));
    // CustomizeWindowHint switches off the default title bar hints, so the title and the close
    // button have to be asked for by name.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setFixedSize(kClientWidth, kClientHeight);
    createControls();
    fitCaptions();
    restoreRememberedOptions();
}

LoginWindow::~LoginWindow() = default;

void LoginWindow::createControls()
{
    bannerPane = new WebPane(m_context.webFetcher, m_context.webEncoding, this);
    bannerPane->setObjectName(QStringLiteral("wb1"));
    bannerPane->setGeometry(0, 0, 352, 80);
    bannerPane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bannerPane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bannerPane->setLinkOpener(
        [this](const QUrl& url) { m_context.messages.OpenUrl(url.toString()); });

    loginGroup = Make<QGroupBox>(this, "sGroupBox1", 10, 84, 329, 150);
    loginGroup->setTitle(QStringLiteral("登陆"));
    QWidget* g = loginGroup;
    userNameCaption = MakeLabel(g, "sLabel1", QStringLiteral("用户名:"), 24, 26, 70, 22);
    userNameEdit = Make<QLineEdit>(g, "edt_user", 100, 26, 200, 22);
    passwordCaption = MakeLabel(g, "sLabel2", QStringLiteral("密  码:"), 24, 56, 70, 22);
    passwordEdit = Make<QLineEdit>(g, "edt_pass", 100, 56, 200, 22);
    passwordEdit->setEchoMode(QLineEdit::Password);
    passwordEdit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // "*"
    languageCaption = MakeLabel(g, "sLabel3", QStringLiteral("语  言:"), 24, 86, 70, 22);
    languageSelector = Make<QComboBox>(g, "lang", 100, 86, 200, 22);
    languageSelector->addItems(
        {QStringLiteral("简体中文"), QStringLiteral("English"), QStringLiteral("繁體中文")});
    languageSelector->setCurrentIndex(0);
    rememberPasswordCheck = Make<QCheckBox>(g, "chkpass", 100, 116, 150, 22);
    rememberPasswordCheck->setText(QStringLiteral("记住密码"));
    autoRedialCheck = Make<QCheckBox>(g, "chkstatus", 220, 116, 100, 22);
    autoRedialCheck->setText(QStringLiteral("断线重拨"));
    autoRedialCheck->hide();

    registerButton = MakeButton(this, "sButton1", QStringLiteral("帐户注册"), 10, 242, 76, 26);
    rechargeButton = MakeButton(this, "sButton2", QStringLiteral("帐户充值"), 91, 242, 76, 26);
    contactButton = MakeButton(this, "sButton3", QStringLiteral("连接旺旺"), 10, 242, 76, 26);
    contactButton->hide();
    websiteButton = MakeButton(this, "sButton4", QStringLiteral("官方网站"), 91, 242, 76, 26);
    websiteButton->hide();
    loginButton = MakeButton(this, "btn_login", QStringLiteral("登  陆"), 176, 242, 78, 26);
    loginButton->setDefault(true);
    closeButton = MakeButton(this, "btn_exit", QStringLiteral("关  闭"), 261, 242, 78, 26);

    // Over the registration and recharge buttons, and where the login button is.
    waitProgress = Make<QProgressBar>(this, "waitProgress", 10, 246, 157, 18);
    waitProgress->setRange(0, 0); // busy, no figure
    waitProgress->setTextVisible(false);
    waitProgress->hide();
    cancelWaitButton = MakeButton(this, "cancelWait", QStringLiteral("取消"), 176, 242, 78, 26);
    cancelWaitButton->setAutoDefault(false);
    cancelWaitButton->hide();

    statusPanel = Make<QFrame>(this, "Panel1", 0, 276, kClientWidth, kClientHeight - 276);
    statusPanel->setFrameShape(QFrame::StyledPanel);
    statusLabel = MakeLabel(statusPanel, "Label3", QString(), 6, 2, kClientWidth - 12,
                            kClientHeight - 276 - 4);
    statusLabel->setWordWrap(true);
    statusLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette red = statusLabel->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    statusLabel->setPalette(red);

    noticeTimer = new QTimer(this);
    noticeTimer->setObjectName(QStringLiteral("Timer1"));
    noticeTimer->setInterval(kNoticeDelayMs);

    connect(loginButton, &QPushButton::clicked, this, &LoginWindow::loginClicked);
    connect(closeButton, &QPushButton::clicked, this, &LoginWindow::close);
    connect(cancelWaitButton, &QPushButton::clicked, this, &LoginWindow::cancelWait);
    connect(registerButton, &QPushButton::clicked, this, &LoginWindow::registerClicked);
    connect(rechargeButton, &QPushButton::clicked, this, &LoginWindow::rechargeClicked);
    connect(contactButton, &QPushButton::clicked, this, &LoginWindow::contactClicked);
    connect(websiteButton, &QPushButton::clicked, this, &LoginWindow::websiteClicked);
    connect(languageSelector, &QComboBox::activated, this, &LoginWindow::languageChosen);
    connect(noticeTimer, &QTimer::timeout, this, &LoginWindow::noticeTick);
    userNameEdit->installEventFilter(this);
    passwordEdit->installEventFilter(this);
    languageSelector->installEventFilter(this);
    noticeTimer->start();
}

void LoginWindow::fitCaptions()
{
    FitLabelColumn({userNameCaption, passwordCaption, languageCaption},
                   {userNameEdit, passwordEdit, languageSelector});
    FitCaptionRow({rememberPasswordCheck}, InnerRight(loginGroup));
    // QRect::right() is the last pixel inside, so 1 is added to get the edge: the login button at
    // x 176, 78 wide, has right() 253 and its edge at 254.
    for (QPushButton* button : {registerButton, rechargeButton, loginButton, closeButton})
        FitCaptionRow({button}, button->geometry().right() + 1);
}

void LoginWindow::restoreRememberedOptions()
{
    setWindowTitle(ApplicationTitle(m_context.state.login.LanguageCode));
    const RememberedLogin saved = m_context.options.restore();
    rememberPasswordCheck->setChecked(saved.savePassword);
    // An unset optional leaves the edit as it is, which differs from a saved name that is empty.
    if (saved.userName)
        userNameEdit->setText(*saved.userName);
    if (saved.password)
        passwordEdit->setText(*saved.password);
    if (saved.languageIndex) {
        const int index = *saved.languageIndex;
        // A saved index outside the list clears the selection. A 7 becomes -1, languageChosen then
        // returns at once, the program's language stays as it was and m_rememberedLanguage stays
        // 0.
        languageSelector->setCurrentIndex(index >= 0 && index < languageSelector->count() ? index
                                                                                          : -1);
        languageChosen();
        if (languageSelector->currentIndex() >= 0)
            m_rememberedLanguage = m_context.state.login.LanguageCode;
    }
}

void LoginWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Show events also arrive later, for instance after minimising; centring, focus and the banner
    // belong to the first one only.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    centreOnScreen();
    userNameEdit->setFocus();
    // The banner is fetched once the window is on the screen: its request would otherwise
    // load the HTTP and TLS libraries ahead of the window's first appearance.
    QTimer::singleShot(0, this, &LoginWindow::loadBanner);
}

void LoginWindow::loadBanner()
{
    bannerPane->navigate(m_context.client.pageUrl(Page::LoginBanner));
}

void LoginWindow::centreOnScreen()
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame rectangle includes the title bar and the available area leaves out the taskbar, so
    // the whole window is centred in the usable space.
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void LoginWindow::loginClicked()
{
    // Requests dispatch events while they wait; a second press meanwhile is ignored.
    if (m_loginRunning)
        return;
    m_loginRunning = true;
    LoginInput input;
    input.userName = userNameEdit->text();
    input.password = passwordEdit->text();
    input.rememberPassword = rememberPasswordCheck->isChecked();
    input.autoDial = autoRedialCheck->isChecked();
    input.languageIndex = languageSelector->currentIndex();
    // The outcome is not needed here, because the flow has already closed the window or reported
    // the failure through the view methods.
    m_flow.run(input, *this);
    m_loginRunning = false;
}

void LoginWindow::languageChosen()
{
    const int index = languageSelector->currentIndex();
    if (index < 0)
        return;
    LoginState& login = m_context.state.login;
    // The state changes first, so that whoever receives languageChanged already finds the new code
    // there.
    login.LanguageCode = LanguageCodeForIndex(index);
    QGuiApplication::setApplicationDisplayName(ApplicationTitle(login.LanguageCode));
    relabel(login.LanguageCode);
    Q_EMIT languageChanged(login.LanguageCode);
}

void LoginWindow::toggleLanguage()
{
    // Index 0 goes to 1 and everything else goes to 0, including Traditional Chinese at 2 and no
    // selection at -1.
    languageSelector->setCurrentIndex(languageSelector->currentIndex() == 0 ? 1 : 0);
    languageChosen();
}

void LoginWindow::registerClicked()
{
    Q_EMIT registrationRequested();
}

void LoginWindow::rechargeClicked()
{
    m_context.messages.OpenUrl(m_context.userCentreUrl);
}

void LoginWindow::contactClicked()
{
    m_context.messages.OpenUrl(m_context.contactUrl);
}

void LoginWindow::websiteClicked()
{
    m_context.messages.OpenUrl(m_context.siteUrl);
}

void LoginWindow::noticeTick()
{
    if (!isVisible())
        return;
    noticeTimer->stop();
    noticeBoard = new NoticeBoard(m_context.messages, m_context.client.pageUrl(Page::NoticeBoard),
                                  m_context.webFetcher, m_context.webEncoding, this);
    noticeBoard->move(x() + kNoticeOffsetX, y());
    noticeBoard->show();
    m_context.state.login.NoticeShown = kFlagOn;
    raise();
    activateWindow();
}

void LoginWindow::followWithNoticeBoard()
{
    if (IsFlagOn(m_context.state.login.NoticeShown) && noticeBoard)
        noticeBoard->move(x() + kNoticeOffsetX, y());
}

void LoginWindow::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    followWithNoticeBoard();
}

void LoginWindow::cancelWait()
{
    if (!m_waiting)
        return;
    m_flow.cancel();
    // The request ends a moment later; the window returns to normal when it has.
    cancelWaitButton->setEnabled(false);
}

void LoginWindow::keyPressEvent(QKeyEvent* event)
{
    if (m_waiting && event->matches(QKeySequence::Cancel)) {
        cancelWait();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void LoginWindow::done(int result)
{
    m_closed = true;
    // A request under way would keep the window's end waiting for it.
    if (m_loginRunning)
        m_flow.cancel();
    noticeTimer->stop();
    QDialog::done(result);
}

bool LoginWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == userNameEdit || watched == passwordEdit)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            loginClicked();
            // The key is consumed. Passed on, it would reach the dialog and press the default
            // button, starting the login a second time.
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick && watched == languageSelector) {
        toggleLanguage();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The login command's view of this window.

void LoginWindow::focusUserName()
{
    userNameEdit->setFocus();
}

void LoginWindow::focusPassword()
{
    passwordEdit->setFocus();
}

void LoginWindow::showStatus(const QString& text)
{
    statusLabel->setText(text);
    statusLabel->show();
    // Painted immediately, because the login goes on without returning to the event loop and an
    // ordinary update could appear too late.
    statusLabel->repaint();
}

void LoginWindow::hideStatus()
{
    statusLabel->hide();
}

void LoginWindow::setWaiting(bool waiting)
{
    if (waiting == m_waiting)
        return;
    m_waiting = waiting;
    if (waiting) {
        m_focusBeforeWait = focusWidget();
        cancelWaitButton->setText(
            m_context.messages.localize(QStringLiteral("Cancel"), QStringLiteral("取消")));
        cancelWaitButton->setEnabled(true);
    }
    // The fields stay as they were sent until the command ends.
    loginGroup->setEnabled(!waiting);
    for (QPushButton* button : {registerButton, rechargeButton, loginButton})
        button->setVisible(!waiting);
    waitProgress->setVisible(waiting);
    cancelWaitButton->setVisible(waiting);
    if (waiting)
        cancelWaitButton->setFocus();
    else if (m_focusBeforeWait)
        m_focusBeforeWait->setFocus();
    repaint();
}

void LoginWindow::startUpdateReminder()
{
    Q_EMIT updateReminderRequested();
}

void LoginWindow::runUpdateNotice()
{
    UpdateNoticeDialog notice(m_context.state.login, m_context.messages, this);
    updateNotice = &notice;
    notice.exec();
    // The dialog lives on the stack, so the pointer must be cleared before this method returns.
    updateNotice = nullptr;
}

void LoginWindow::showAcceptedLogin(const AcceptedLabels& labels)
{
    Q_EMIT loginAccepted(labels);
}

void LoginWindow::closeLogin()
{
    // This is QDialog::accept, which leads to done() and sets m_closed. exec() returns only once
    // the running login has unwound, so the flow can still finish its steps after this call.
    accept();
    delete noticeBoard;
    // Cleared so that a later move event does not touch the deleted board; deleting is harmless if
    // none was ever shown.
    noticeBoard = nullptr;
}

} // namespace lumvex
