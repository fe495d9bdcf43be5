// The tray icon, its menu, balloons and the window's own close and key handling.
#include "app/language.h"
#include "app/widgetpresenter.h"
#include "catalogue/frmmain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QTimer>

namespace lumvex {

namespace {

// How long a balloon stays up.
constexpr int kBalloonTimeoutMs = 5000;
// The in-window notice: height and distance from the bottom of the client area.
constexpr int kNoticeHeight = 44;
constexpr int kNoticeBottomMargin = 44;

} // namespace

// Builds both balloon outlets, the tray icon and the in-window notice, whether or not a tray
// exists. The central widget and taskmenu1 must exist first. The icon stays hidden until
// FormCreate shows it after a login.
void frmmain::createTray()
{
    m_hasSystemTray = QSystemTrayIcon::isSystemTrayAvailable();
    RzTrayIcon1 = new QSystemTrayIcon(this);
    RzTrayIcon1->setObjectName(QStringLiteral("RzTrayIcon1"));
    QIcon icon = QApplication::windowIcon();
    // A tray icon needs an image to be seen, so a standard style icon stands in when the
    // application has none.
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    RzTrayIcon1->setIcon(icon);
    // The tray icon does not take ownership of the menu, so taskmenu1 must stay alive as long as
    // the icon can open it.
    RzTrayIcon1->setContextMenu(taskmenu1);
    connect(RzTrayIcon1, &QSystemTrayIcon::activated, this, &frmmain::RzTrayIcon1Activated);

    // Without a tray, balloons show as a notice across the bottom of the window.
    m_trayNotice = new QLabel(centralWidget());
    m_trayNotice->setObjectName(QStringLiteral("trayNotice"));
    // Takes the right half of the client area, less 4 pixels. With both constants at 44, its top
    // lies 88 pixels above the bottom edge and its lower edge 44 pixels above it.
    m_trayNotice->setGeometry(kClientWidth / 2, kClientHeight - kNoticeBottomMargin - kNoticeHeight,
                              kClientWidth / 2 - 4, kNoticeHeight);
    m_trayNotice->setWordWrap(true);
    m_trayNotice->setFrameShape(QFrame::Box);
    m_trayNotice->setAutoFillBackground(true);
    QPalette pal = m_trayNotice->palette();
    pal.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xE1));
    pal.setColor(QPalette::WindowText, Qt::black);
    m_trayNotice->setPalette(pal);
    m_trayNotice->setMargin(4);
    m_trayNotice->hide();
    m_trayNoticeTimer = new QTimer(this);
    m_trayNoticeTimer->setSingleShot(true);
    m_trayNoticeTimer->setInterval(kBalloonTimeoutMs);
    connect(m_trayNoticeTimer, &QTimer::timeout, m_trayNotice, &QLabel::hide);
}

// Uses the tray only when the icon is actually visible, so a message that comes before FormCreate
// has shown the icon goes to the in-window notice.
void frmmain::showBalloon(const QString& title, const QString& text)
{
    if (m_hasSystemTray && RzTrayIcon1->isVisible()) {
        RzTrayIcon1->showMessage(title, text, QSystemTrayIcon::Information, kBalloonTimeoutMs);
        return;
    }
    // The label renders this as rich text, so title and text are escaped to keep a "<" in a
    // message from being read as markup. Passing both to one arg call also keeps a "%2" inside the
    // title from being replaced.
    m_trayNotice->setText(
        QStringLiteral("<b>%1</b><br>%2").arg(title.toHtmlEscaped(), text.toHtmlEscaped()));
    m_trayNotice->show();
    m_trayNotice->raise();
    // Starting a running timer restarts it, so a second message gets its full 5 seconds instead of
    // the remainder of the first one's.
    m_trayNoticeTimer->start();
}

void frmmain::restoreFromTray()
{
    // Each call does a separate job: showNormal undoes hiding or minimising, raise puts the window
    // on top, and activateWindow asks for the keyboard focus.
    showNormal();
    raise();
    activateWindow();
}

QColor frmmain::windowTextColour() const
{
    return palette().color(QPalette::WindowText);
}

void frmmain::RzTrayIcon1Activated(QSystemTrayIcon::ActivationReason reason)
{
    // A right click opens the context menu by itself.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        restoreFromTray();
}

void frmmain::N9Click()
{
    restoreFromTray();
}

// The disconnect is requested before close(), because closeEvent may run FormClose at once.
void frmmain::N7Click()
{
    if (m_state.connection.VpnConnected)
        btn_disconnClick();
    close();
}

void frmmain::N5Click()
{
    btn_connClick();
}

void frmmain::N6Click()
{
    btn_disconnClick();
}

void frmmain::N8Click()
{
    const int language = m_messages.languageCode();
    MessagePresenter::Box box;
    box.caption = Localize(language, QStringLiteral("About"), QStringLiteral("关于"));
    box.text =
        Localize(language, QStringLiteral("Lumvex Client v8.1"), QStringLiteral("Lumvex v8.1"));
    box.icon = MessagePresenter::Icon::None;
    box.buttons = MessagePresenter::Buttons::Ok;
    box.parent = this;
    m_messages.presenter().showBox(box);
}

// FormCloseQuery can veto the close, and FormClose runs only after the event has been accepted.
// With no query hook set, the close is accepted.
void frmmain::closeEvent(QCloseEvent* event)
{
    if (hooks.FormCloseQuery && !hooks.FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    if (hooks.FormClose)
        hooks.FormClose();
}

void frmmain::keyPressEvent(QKeyEvent* event)
{
    // Enter that reaches the window itself (no control took it) runs the connect command.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    QWidget* focus = focusWidget();
    // Enter pressed in a child such as linenametxt can travel up to the window after the child has
    // acted on it. The focus test keeps that key press from also starting a connection.
    if (enter && (!focus || focus == this || focus == centralWidget())) {
        btn_connClick();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

} // namespace lumvex
