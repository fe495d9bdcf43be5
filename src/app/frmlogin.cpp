/*
 * Builds the login dialog from controls at fixed positions and hands what the user typed to
 * LoginFlow, which answers through the LoginFlowView methods near the end: focus a field, show a
 * status, close the window. The constructor makes the controls before it restores the saved
 * account and language into them. The first show centres the window and loads the banner; a timer
 * then opens the notice board, which moves along with the window. The language code and the notice
 * flag live in the shared AppState, while m_loginRunning and m_closed cover events that arrive
 * during a login.
 */
#include "app/frmlogin.h"

#include "app/language.h"
#include "app/loginoptions.h"
#include "app/relabel.h"
#include "app/webpane.h"
#include "backend/serviceclient.h"
#include "catalogue/frmmain.h"
#include "dialogs/form5.h"
#include "dialogs/form6.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace lumvex {
namespace {

// The code the key handlers expect; eventFilter() passes it for both Return and the keypad's
// Enter, so Qt's own key values never reach them.
constexpr int kEnterKey = 13;
const QString kYes = QStringLiteral("2");

// Positions are relative to the parent, which also owns the widget: edt_user at x 100 inside
// sGroupBox1 at x 10 lies at about 110 in the window.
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

// m_flow is built from m_context, since the parameter has been moved from by then. This relies on
// m_context being declared before m_flow in the class.
frmlogin::frmlogin(frmloginContext context, QWidget* parent)
    : QDialog(parent), m_context(std::move(context)),
      m_flow(m_context.state.login, m_context.messages, m_context.client, m_context.options)
{
    setObjectName(QStringLiteral("frmlogin"));
    // CustomizeWindowHint drops the default title bar hints, which leaves just the title and the
    // close button listed here.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setFixedSize(kClientWidth, kClientHeight);
    createControls();
    FormCreate();
}

frmlogin::~frmlogin() = default;

void frmlogin::createControls()
{
    wb1 = new WebPane(m_context.webFetcher, m_context.webEncoding, this);
    wb1->setObjectName(QStringLiteral("wb1"));
    wb1->setGeometry(0, 0, 352, 80);
    wb1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    wb1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    wb1->setLinkOpener([this](const QUrl& url) { m_context.messages.OpenUrl(url.toString()); });

    sGroupBox1 = Make<QGroupBox>(this, "sGroupBox1", 10, 84, 329, 150);
    sGroupBox1->setTitle(QStringLiteral("登陆"));
    QWidget* g = sGroupBox1;
    sLabel1 = MakeLabel(g, "sLabel1", QStringLiteral("用户名:"), 24, 26, 70, 22);
    edt_user = Make<QLineEdit>(g, "edt_user", 100, 26, 200, 22);
    sLabel2 = MakeLabel(g, "sLabel2", QStringLiteral("密  码:"), 24, 56, 70, 22);
    edt_pass = Make<QLineEdit>(g, "edt_pass", 100, 56, 200, 22);
    edt_pass->setEchoMode(QLineEdit::Password);
    edt_pass->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // "*"
    sLabel3 = MakeLabel(g, "sLabel3", QStringLiteral("语  言:"), 24, 86, 70, 22);
    lang = Make<QComboBox>(g, "lang", 100, 86, 200, 22);
    // The position in this list is the language index that is saved and given to
    // LanguageCodeForIndex(); a new order would change the meaning of saved settings.
    lang->addItems(
        {QStringLiteral("简体中文"), QStringLiteral("English"), QStringLiteral("繁体中文")});
    lang->setCurrentIndex(0);
    chkpass = Make<QCheckBox>(g, "chkpass", 100, 116, 150, 22);
    chkpass->setText(QStringLiteral("记住密码"));
    chkstatus = Make<QCheckBox>(g, "chkstatus", 220, 116, 100, 22);
    chkstatus->setText(QStringLiteral("断线重拨"));
    // Hidden here, yet btn_loginClick() still passes its state on as autoDial.
    chkstatus->hide();

    sButton1 = MakeButton(this, "sButton1", QStringLiteral("帐户注册"), 10, 242, 76, 26);
    sButton2 = MakeButton(this, "sButton2", QStringLiteral("帐户充值"), 91, 242, 76, 26);
    // sButton3 and sButton4 share the rectangles of sButton1 and sButton2, so one button of each
    // pair has to be hidden.
    sButton3 = MakeButton(this, "sButton3", QStringLiteral("连接旺旺"), 10, 242, 76, 26);
    sButton3->hide();
    sButton4 = MakeButton(this, "sButton4", QStringLiteral("官方网站"), 91, 242, 76, 26);
    sButton4->hide();
    btn_login = MakeButton(this, "btn_login", QStringLiteral("登  陆"), 176, 242, 78, 26);
    btn_login->setDefault(true);
    btn_exit = MakeButton(this, "btn_exit", QStringLiteral("关  闭"), 261, 242, 78, 26);

    // Takes the rest of the window below y 276: 323 - 276 = 47 pixels high, with the label inset
    // to 337 by 43.
    Panel1 = Make<QFrame>(this, "Panel1", 0, 276, kClientWidth, kClientHeight - 276);
    Panel1->setFrameShape(QFrame::StyledPanel);
    Label3 =
        MakeLabel(Panel1, "Label3", QString(), 6, 2, kClientWidth - 12, kClientHeight - 276 - 4);
    Label3->setWordWrap(true);
    Label3->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette red = Label3->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    Label3->setPalette(red);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kNoticeDelayMs);

    connect(btn_login, &QPushButton::clicked, this, &frmlogin::btn_loginClick);
    connect(btn_exit, &QPushButton::clicked, this, &frmlogin::btn_exitClick);
    connect(sButton1, &QPushButton::clicked, this, &frmlogin::sButton1Click);
    connect(sButton2, &QPushButton::clicked, this, &frmlogin::sButton2Click);
    connect(sButton3, &QPushButton::clicked, this, &frmlogin::sButton3Click);
    connect(sButton4, &QPushButton::clicked, this, &frmlogin::sButton4Click);
    // activated fires for the user's choice but not for setCurrentIndex(), so code that sets the
    // index calls langChange() itself.
    connect(lang, &QComboBox::activated, this, &frmlogin::langChange);
    connect(Timer1, &QTimer::timeout, this, &frmlogin::Timer1Timer);
    edt_user->installEventFilter(this);
    edt_pass->installEventFilter(this);
    lang->installEventFilter(this);
    Timer1->start();
}

void frmlogin::FormCreate()
{
    setWindowTitle(ApplicationTitle(m_context.state.login.LanguageCode));
    const RememberedLogin saved = m_context.options.restore();
    chkpass->setChecked(saved.savePassword);
    // A value that was not saved leaves its control as createControls() made it.
    if (saved.userName)
        edt_user->setText(*saved.userName);
    if (saved.password)
        edt_pass->setText(*saved.password);
    if (saved.languageIndex) {
        const int index = *saved.languageIndex;
        // With three entries a saved index of 5 becomes -1: nothing is selected and langChange()
        // returns without touching the language.
        lang->setCurrentIndex(index >= 0 && index < lang->count() ? index : -1);
        langChange();
    }
}

void frmlogin::FormShow()
{
    wb1->navigate(m_context.client.pageUrl(Page::LoginBanner));
}

void frmlogin::FormClose() {}

void frmlogin::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Show events can come again, for example after minimizing; position, focus and banner are set
    // up just once.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    centreOnScreen();
    edt_user->setFocus();
    FormShow();
}

void frmlogin::centreOnScreen()
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // frameGeometry() includes the title bar and move() places the frame's corner, so the whole
    // window is centred, not only its client area.
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void frmlogin::btn_loginClick()
{
    // Requests dispatch events while they wait; a second press meanwhile is ignored.
    if (m_loginRunning)
        return;
    m_loginRunning = true;
    // The fields are copied before the run, so edits made while requests wait do not affect this
    // attempt. languageIndex may be -1.
    LoginInput input;
    input.userName = edt_user->text();
    input.password = edt_pass->text();
    input.rememberPassword = chkpass->isChecked();
    input.autoDial = chkstatus->isChecked();
    input.languageIndex = lang->currentIndex();
    m_flow.run(input, *this);
    m_loginRunning = false;
}

void frmlogin::edt_userKeyPress(int key)
{
    if (key == kEnterKey)
        btn_loginClick();
}

void frmlogin::edt_passKeyPress(int key)
{
    if (key == kEnterKey)
        btn_loginClick();
}

void frmlogin::btn_exitClick()
{
    close();
}

void frmlogin::langChange()
{
    const int index = lang->currentIndex();
    if (index < 0)
        return;
    AppState& state = m_context.state;
    state.login.LanguageCode = LanguageCodeForIndex(index);
    const QString title = ApplicationTitle(state.login.LanguageCode);
    QGuiApplication::setApplicationDisplayName(title);
    RelabelLoginWindow(*this, state.login.LanguageCode);
    if (m_context.mainWindow)
        RelabelMainWindow(*m_context.mainWindow, state.login.LanguageCode);
}

void frmlogin::langDblClick()
{
    // Index 0 goes to 1, and 1, 2 or -1 go to 0; a double click never selects the third language.
    lang->setCurrentIndex(lang->currentIndex() == 0 ? 1 : 0);
    langChange();
}

void frmlogin::sButton1Click()
{
    if (m_context.runRegistration)
        m_context.runRegistration(this);
}

void frmlogin::sButton2Click()
{
    m_context.messages.OpenUrl(m_context.UserCentreUrl);
}

void frmlogin::sButton3Click()
{
    m_context.messages.OpenUrl(m_context.ContactUrl);
}

void frmlogin::sButton4Click()
{
    m_context.messages.OpenUrl(m_context.SiteUrl);
}

void frmlogin::Timer1Timer()
{
    // The timer repeats, so a hidden window is simply tried again after another kNoticeDelayMs.
    if (!isVisible())
        return;
    // Stopped before the board is made, so that no second one follows.
    Timer1->stop();
    _frmunit5 = new Form5(m_context.messages, m_context.client.pageUrl(Page::NoticeBoard),
                          m_context.webFetcher, m_context.webEncoding, this);
    // Measured from the left edge of the frame: a window at x 200 puts the board at x 555.
    _frmunit5->move(x() + kNoticeOffsetX, y());
    _frmunit5->show();
    m_context.state.login.NoticeShown = kYes;
    // Showing the board can take the activation; the login window takes it back so that typing
    // goes on there.
    raise();
    activateWindow();
}

void frmlogin::WMMove()
{
    // Both tests are needed: NoticeShown stays set in the shared state after closeLogin() has
    // deleted the board.
    if (m_context.state.login.NoticeShown == kYes && _frmunit5)
        _frmunit5->move(x() + kNoticeOffsetX, y());
}

void frmlogin::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    WMMove();
}

void frmlogin::closeEvent(QCloseEvent* event)
{
    FormClose();
    QDialog::closeEvent(event);
}

void frmlogin::done(int result)
{
    // Accepting, rejecting and closing the dialog all end here. The flag is what abandoned() tells
    // a login still running, and the stopped timer keeps a notice board from opening after the
    // close.
    m_closed = true;
    Timer1->stop();
    QDialog::done(result);
}

bool frmlogin::eventFilter(QObject* watched, QEvent* event)
{
    // The type is tested first because the cast below is valid only for key events.
    if (event->type() == QEvent::KeyPress && (watched == edt_user || watched == edt_pass)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (watched == edt_user)
                edt_userKeyPress(kEnterKey);
            else
                edt_passKeyPress(kEnterKey);
            // Consumed, or the dialog would also press its default button, btn_login, for the same
            // key.
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick && watched == lang) {
        langDblClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The login command's view of this window.

void frmlogin::focusUserName()
{
    edt_user->setFocus();
}

void frmlogin::focusPassword()
{
    edt_pass->setFocus();
}

void frmlogin::showStatus(const QString& text)
{
    Label3->setText(text);
    Label3->show();
    // Draws at once; an ordinary update would wait for the event loop while the login command goes
    // on.
    Label3->repaint();
}

void frmlogin::hideStatus()
{
    Label3->hide();
}

void frmlogin::startUpdateReminder()
{
    if (m_context.mainWindow)
        m_context.mainWindow->vercheck->start();
}

void frmlogin::runUpdateNotice()
{
    Form6 notice(m_context.state.login, m_context.messages, this);
    // Points to a local object, so it is valid only while exec() runs and is cleared before the
    // object goes.
    _frmunit6 = &notice;
    notice.exec();
    _frmunit6 = nullptr;
}

void frmlogin::applyAcceptedLabels(const AcceptedLabels& labels)
{
    frmmain* main = m_context.mainWindow;
    if (!main)
        return;
    main->userlabel->setText(labels.userlabel);
    main->statuslabel->setText(labels.statuslabel);
    main->localiplabel->setText(labels.localiplabel);
    // An empty list has no first entry to go back to and is left alone.
    if (main->routetype->count() > 0)
        main->routetype->setCurrentIndex(0);
}

void frmlogin::closeLogin()
{
    // accept() comes first: through done() it stops Timer1, so no new board can appear after the
    // delete. Deleting null is harmless when the board never opened, and the pointer is cleared
    // because WMMove() tests it.
    accept();
    delete _frmunit5;
    _frmunit5 = nullptr;
}

} // namespace lumvex
