// The tray icon, its menu, balloons, and the about box.
#include "app/mainwindow.h"
#include "common/language.h"

#include <QAction>
#include <QApplication>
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

void MainWindow::createTray()
{
    m_hasSystemTray = QSystemTrayIcon::isSystemTrayAvailable();
    trayIcon = new QSystemTrayIcon(this);
    trayIcon->setObjectName(QStringLiteral("RzTrayIcon1"));
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    trayIcon->setIcon(icon);
    trayIcon->setContextMenu(trayMenu);
    connect(trayIcon, &QSystemTrayIcon::activated, this, &MainWindow::trayIconActivated);

    // Without a tray its menu cannot be reached. The main menu's help menu, hidden
    // otherwise, then offers its items: the about box and the exit. (The settings are on
    // the main menu already, and showing the window has no use: without a tray
    // minimising minimises normally.) The help menu's own items have no commands.
    if (!m_hasSystemTray) {
        for (QAction* idle : {tutorialAction, faqAction, readmeAction, newsAction})
            idle->setVisible(false);
        helpMenu->addSeparator();
        helpMenu->addAction(trayExitAction);
        helpMenu->menuAction()->setVisible(true);
    }

    // Without a tray, balloons show as a notice across the bottom of the window.
    m_trayNotice = new QLabel(centralWidget());
    m_trayNotice->setObjectName(QStringLiteral("trayNotice"));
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

void MainWindow::showBalloon(const QString& title, const QString& text)
{
    if (m_hasSystemTray && trayIcon->isVisible()) {
        trayIcon->showMessage(title, text, QSystemTrayIcon::Information, kBalloonTimeoutMs);
        return;
    }
    m_trayNotice->setText(
        QStringLiteral("<b>%1</b><br>%2").arg(title.toHtmlEscaped(), text.toHtmlEscaped()));
    m_trayNotice->show();
    m_trayNotice->raise();
    m_trayNoticeTimer->start();
}

void MainWindow::removeTrayIcon()
{
    trayIcon->hide();
}

void MainWindow::restoreFromTray()
{
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::trayIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    // A right click opens the context menu by itself.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        restoreFromTray();
}

void MainWindow::exitClicked()
{
    if (m_state.connection.VpnConnected)
        Q_EMIT disconnectRequested();
    close();
}

void MainWindow::aboutClicked()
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

} // namespace lumvex
