// What the window shows of where the connection stands: the tray icon and its tooltip,
// the tray menu's connection items, the busy bar of a connect under way, and the notice
// of the local network lock holding with no tunnel.
#include "app/mainwindow.h"
#include "app/trayicons.h"
#include "common/language.h"
#include "common/textflag.h"
#include "netconfig/networklock.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

namespace lumvex {

namespace {

// The busy bar, beside the status text.
constexpr int kBusyBarWidth = 64;
constexpr int kBusyBarHeight = 10;
// The lock's notice: over the bottom of the news pane, just above the status area.
constexpr int kNoticeLeft = 488;
constexpr int kNoticeWidth = 300;
constexpr int kNoticeBottom = 565;
constexpr int kNoticeIconSize = 32;

} // namespace

void MainWindow::createBusyBarAndLockNotice()
{
    // Indeterminate: a connect's steps say nothing of how far they are.
    connectBusyBar = new QProgressBar(statusPanel);
    connectBusyBar->setObjectName(QStringLiteral("connectBusyBar"));
    connectBusyBar->setRange(0, 0);
    connectBusyBar->setTextVisible(false);
    connectBusyBar->setGeometry(statusLabel->x(), statusLabel->y() + 2, kBusyBarWidth,
                                kBusyBarHeight);
    connectBusyBar->hide();

    lockNotice = new QFrame(m_client);
    lockNotice->setObjectName(QStringLiteral("lockNotice"));
    lockNotice->setFrameShape(QFrame::Box);
    lockNotice->setAutoFillBackground(true);
    QPalette pal = lockNotice->palette();
    pal.setColor(QPalette::Window, QColor(0xFD, 0xEC, 0xEA));
    pal.setColor(QPalette::WindowText, QColor(0x8E, 0x1B, 0x1B));
    lockNotice->setPalette(pal);
    auto* layout = new QHBoxLayout(lockNotice);
    layout->setContentsMargins(6, 4, 6, 4);
    auto* icon = new QLabel(lockNotice);
    icon->setObjectName(QStringLiteral("lockNoticeIcon"));
    icon->setPixmap(TrayIconPixmap(TrayState::Locked, kNoticeIconSize));
    icon->setAlignment(Qt::AlignTop);
    layout->addWidget(icon);
    lockNoticeText = new QLabel(lockNotice);
    lockNoticeText->setObjectName(QStringLiteral("lockNoticeText"));
    lockNoticeText->setWordWrap(true);
    lockNoticeText->setTextFormat(Qt::RichText);
    layout->addWidget(lockNoticeText, 1);
    lockNotice->hide();
}

void MainWindow::showConnectionPhase(ConnectionPhase phase)
{
    m_phase = phase;
    if (phase != ConnectionPhase::Connected)
        m_onlineMs = -1;
    refreshTrayState();
}

void MainWindow::refreshTrayState()
{
    const int language = m_messages.languageCode();
    m_trayState = DecideTrayState(m_phase, LockInForce(m_state.network));

    const bool busy = IsConnecting(m_phase);
    if (connectBusyBar->isHidden() == busy) {
        connectBusyBar->setVisible(busy);
        fitStatusRow();
    }

    if (m_trayState == TrayState::Locked) {
        lockNoticeText->setText(
            QStringLiteral("<b>%1</b><br>%2")
                .arg(LockHeading(language).toHtmlEscaped(),
                     LockAdvice(language, localLockCheck->text()).toHtmlEscaped()));
        const int height = lockNotice->heightForWidth(kNoticeWidth);
        const int shown = height > 0 ? height : lockNotice->sizeHint().height();
        lockNotice->setGeometry(kNoticeLeft, kNoticeBottom - shown, kNoticeWidth, shown);
        if (lockNotice->isHidden()) {
            lockNotice->show();
            lockNotice->raise();
            // A balloon shown in the window (no tray) stays on top until it goes.
            if (m_trayNotice && m_trayNotice->isVisible())
                m_trayNotice->raise();
        }
    } else {
        lockNotice->hide();
    }

    if (trayIcon)
        trayIcon->setIcon(TrayIcon(m_trayState));
    updateTrayToolTip();
    updateTrayMenu();
}

void MainWindow::updateTrayToolTip()
{
    if (!trayIcon)
        return;
    TrayFacts facts;
    // The window's caption, in the language of now (the hint the connection sets is that
    // caption too).
    facts.title = windowTitle();
    facts.line = currentLineLabel->text();
    facts.publicAddress = publicAddressLabel->text();
    facts.onlineMs = m_onlineMs;
    facts.lockOptionCaption = localLockCheck->text();
    trayIcon->setToolTip(TrayToolTip(m_messages.languageCode(), m_trayState, facts));
}

void MainWindow::updateTrayMenu()
{
    // Connect as the connect button allows it. The disconnect stays as the button's
    // command always is from the tray: it also ends a drop's redials after the button was
    // given back. The IP change needs a tunnel and its hotkey option, as the hotkey does.
    trayConnectAction->setEnabled(connectButton->isEnabled());
    trayChangeIpAction->setEnabled(m_state.connection.VpnConnected &&
                                   IsFlagOn(m_state.options.HotkeyMode));
}

} // namespace lumvex
