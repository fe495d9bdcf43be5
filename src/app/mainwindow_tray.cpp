// The tray icon, its menu, balloons, and the about box.
#include "app/aboutbox.h"
#include "app/mainwindow.h"
#include "app/trayicons.h"
#include "common/language.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <utility>

namespace lumvex {

namespace {

// How long a balloon stays up.
constexpr int kBalloonTimeoutMs = 10000;
// The in-window notice: height and distance from the bottom of the client area.
constexpr int kNoticeHeight = 44;
constexpr int kNoticeBottomMargin = 44;

} // namespace

void MainWindow::createTray()
{
    // Qt decides once per process whether icons go to a StatusNotifier host: at the first
    // tray icon it makes (or the first question whether there is a tray). Where no tray is
    // there yet the icon waits, so that the decision falls once one is.
    if (!m_trayHost || m_trayHost->present())
        makeTrayIcon();
    offerTrayItemsInMenu(!m_hasSystemTray);
    if (m_trayHost)
        connect(m_trayHost, &platform::TrayHostWatch::appeared, this,
                &MainWindow::trayHostAppeared);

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

void MainWindow::makeTrayIcon()
{
    trayIcon = new QSystemTrayIcon(this);
    trayIcon->setObjectName(QStringLiteral("RzTrayIcon1"));
    m_hasSystemTray = QSystemTrayIcon::isSystemTrayAvailable();
    trayIcon->setIcon(TrayIcon(m_trayState));
    trayIcon->setContextMenu(trayMenu);
    updateTrayToolTip();
    connect(trayIcon, &QSystemTrayIcon::activated, this, &MainWindow::trayIconActivated);
}

// A panel came (late, or again after a restart): a new icon registers with its watcher.
void MainWindow::trayHostAppeared()
{
    delete trayIcon;
    trayIcon = nullptr;
    makeTrayIcon();
    offerTrayItemsInMenu(!m_hasSystemTray);
    if (m_trayWanted && m_hasSystemTray)
        trayIcon->show();
}

// Without a tray its menu cannot be reached. The main menu's help menu, hidden
// otherwise, then offers its items: the about box and the exit. (The settings are on the
// main menu already, and showing the window has no use: without a tray minimising
// minimises normally.) The help menu's own items have no commands.
void MainWindow::offerTrayItemsInMenu(bool offer)
{
    for (QAction* idle : {tutorialAction, faqAction, readmeAction, newsAction})
        idle->setVisible(!offer);
    const bool offered = m_helpExitSeparator != nullptr;
    if (offer && !offered) {
        m_helpExitSeparator = helpMenu->addSeparator();
        helpMenu->addAction(trayExitAction);
    } else if (!offer && offered) {
        helpMenu->removeAction(trayExitAction);
        helpMenu->removeAction(m_helpExitSeparator);
        delete m_helpExitSeparator;
        m_helpExitSeparator = nullptr;
    }
    helpMenu->menuAction()->setVisible(offer);
}

void MainWindow::showBalloon(const QString& title, const QString& text)
{
    if (m_hasSystemTray && trayIcon && trayIcon->isVisible()) {
        trayIcon->showMessage(title, text, QSystemTrayIcon::Information, kBalloonTimeoutMs);
        return;
    }
    if (m_notifications) {
        QPointer<MainWindow> self(this);
        m_notifications->notify(title, text, kBalloonTimeoutMs, [self, title, text] {
            if (self)
                self->showNotice(title, text);
        });
        return;
    }
    showNotice(title, text);
}

void MainWindow::showNotice(const QString& title, const QString& text)
{
    m_trayNotice->setText(
        QStringLiteral("<b>%1</b><br>%2").arg(title.toHtmlEscaped(), text.toHtmlEscaped()));
    m_trayNotice->show();
    m_trayNotice->raise();
    m_trayNoticeTimer->start();
}

void MainWindow::removeTrayIcon()
{
    m_trayWanted = false;
    if (trayIcon)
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

// The close's own question (and its option checks) comes first: answered No, the
// connection stays. Then a live connection is ended, with its stop report, and the window
// closes, without asking again, once the disconnect is complete.
void MainWindow::exitClicked()
{
    if (m_closeGuard && !m_closeGuard->closeAllowed())
        return;
    m_closeApproved = true;
    if (m_state.connection.VpnConnected) {
        m_closeWhenDisconnected = true;
        Q_EMIT disconnectRequested();
        // Closed already by a disconnect that was complete at once, or waiting for it.
        if (!m_closeWhenDisconnected || m_state.connection.VpnConnected)
            return;
        m_closeWhenDisconnected = false;
    }
    close();
}

void MainWindow::connectionEnded()
{
    if (!std::exchange(m_closeWhenDisconnected, false))
        return;
    close();
}

void MainWindow::aboutClicked()
{
    AboutBox(m_messages, AboutFacts::ForThisRun(m_state.login, connectionLogAction->text()))
        .show(this);
}

} // namespace lumvex
