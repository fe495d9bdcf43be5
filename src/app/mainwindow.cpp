// The main window's intents and its view methods.
#include "app/mainwindow.h"

#include "backend/endpoints.h"
#include "backend/webpane.h"
#include "catalogue/areabar.h"
#include "catalogue/linetreeview.h"
#include "dialogs/captionfit.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

namespace lumvex {

void MainWindow::connectIntents()
{
    // Connect and disconnect: the button, Enter on the tree, the tree menu and the tray
    // menu's hidden items.
    connect(connectButton, &QPushButton::clicked, this, &MainWindow::connectRequested);
    connect(lineTree, &LineTreeView::enterPressed, this, &MainWindow::connectRequested);
    connect(lineConnectAction, &QAction::triggered, this, &MainWindow::connectRequested);
    connect(trayConnectAction, &QAction::triggered, this, &MainWindow::connectRequested);
    connect(ipChangeConnectButton, &QPushButton::clicked, this,
            &MainWindow::ipChangeConnectRequested);
    connect(disconnectButton, &QPushButton::clicked, this, &MainWindow::disconnectRequested);
    connect(trayDisconnectAction, &QAction::triggered, this, &MainWindow::disconnectRequested);
    connect(trayChangeIpAction, &QAction::triggered, this, &MainWindow::clickOneClickChange);

    // Latency tests.
    connect(batchTestButton, &QPushButton::clicked, this, &MainWindow::batchTestRequested);
    connect(singleTestButton, &QPushButton::clicked, this, &MainWindow::singleTestRequested);
    connect(lineSpeedTestAction, &QAction::triggered, this, &MainWindow::singleTestRequested);

    // Account and settings dialogs, the line list, the IP change, the route type.
    connect(registerAction, &QAction::triggered, this, &MainWindow::registrationRequested);
    connect(rechargeAction, &QAction::triggered, this, &MainWindow::rechargeRequested);
    connect(changePasswordAction, &QAction::triggered, this, &MainWindow::passwordChangeRequested);
    connect(settingsAction, &QAction::triggered, this, &MainWindow::settingsRequested);
    connect(publicIpHistoryAction, &QAction::triggered, this,
            &MainWindow::publicIpHistoryRequested);
    connect(traySettingsAction, &QAction::triggered, this, &MainWindow::settingsRequested);
    connect(refreshLinesAction, &QAction::triggered, this, &MainWindow::lineListRefreshRequested);
    connect(oneClickChangeAction, &QAction::triggered, this, &MainWindow::oneClickChangeRequested);
    connect(fastestLineAction, &QAction::triggered, this, &MainWindow::fastestLineRequested);
    connect(connectionLogAction, &QAction::triggered, this, &MainWindow::connectionLogRequested);
    connect(routeTypeSelector, &QComboBox::currentIndexChanged, this,
            &MainWindow::routeTypeChanged);

    // The window's own: the line browser, the tray menu and the about box.
    connect(areaBar, &AreaBar::titleClicked, this, &MainWindow::areaTitleClicked);
    connect(lineSearchButton, &QPushButton::clicked, this, &MainWindow::searchClicked);
    connect(lineSearchEdit, &QLineEdit::returnPressed, this, &MainWindow::searchClicked);
    connect(lineTree, &LineTreeView::clicked, this, &MainWindow::lineTreeClicked);
    connect(lineTree, &LineTreeView::doubleClicked, this, &MainWindow::lineTreeDoubleClicked);
    connect(lineTree, &LineTreeView::customContextMenuRequested, this, &MainWindow::showLineMenu);
    connect(lineTree->header(), &QHeaderView::sectionClicked, this,
            &MainWindow::lineTreeHeaderClicked);
    connect(copyLineNameAction, &QAction::triggered, this, &MainWindow::copyLineName);
    connect(pptpModeButton, &QRadioButton::clicked, this, &MainWindow::showProtocolMode);
    connect(l2tpModeButton, &QRadioButton::clicked, this, &MainWindow::showProtocolMode);
    connect(trayShowAction, &QAction::triggered, this, &MainWindow::restoreFromTray);
    connect(trayExitAction, &QAction::triggered, this, &MainWindow::exitClicked);
    connect(trayMenu, &QMenu::aboutToShow, this, &MainWindow::updateTrayMenu);
    connect(aboutAction, &QAction::triggered, this, &MainWindow::aboutClicked);
    connect(trayAboutAction, &QAction::triggered, this, &MainWindow::aboutClicked);
}

void MainWindow::clickOneClickChange()
{
    // Goes through the action, so a caller gets exactly what the menu item does, and nothing
    // happens while the action is disabled.
    oneClickChangeAction->trigger();
}

void MainWindow::finishCreation()
{
    if (!m_state.login.LoggedIn) {
        close();
        return;
    }
    m_trayWanted = true;
    m_trayHint = windowTitle();
    refreshTrayState();
    if (!trayIcon)
        return;
    if (m_hasSystemTray)
        trayIcon->show();
}

void MainWindow::showAcceptedLogin(const AcceptedLabels& labels)
{
    accountLabel->setText(labels.accountText);
    statusLabel->setText(labels.statusText);
    localAddressLabel->setText(labels.localAddressText);
    // Comes after all three texts are set, because the row is laid out for the captions it holds
    // at that moment.
    fitStatusRow();
    // An empty selector is left alone. Otherwise a selector standing at 2 moves to 0 and
    // routeTypeChanged follows, while one already at 0 reports nothing.
    if (routeTypeSelector->count() > 0)
        routeTypeSelector->setCurrentIndex(0);
}

MainOptions MainWindow::optionBox() const
{
    // The two intervals are passed on as the typed text, unchecked, so whoever uses them has to
    // handle empty or non-numeric input. A new option must be added both here and in setOptionBox,
    // or it is lost on the way.
    MainOptions o;
    o.autoChangeSeconds = autoChangeIntervalEdit->text();
    o.autoChange = autoChangeCheck->isChecked();
    o.hotkeyName = hotkeySelector->currentText();
    o.hotkey = hotkeyCheck->isChecked();
    o.clearBrowser = clearBrowserCheck->isChecked();
    o.redialSeconds = redialIntervalEdit->text();
    o.redial = redialCheck->isChecked();
    o.localLock = localLockCheck->isChecked();
    return o;
}

void MainWindow::setOptionBox(const MainOptions& o)
{
    autoChangeIntervalEdit->setText(o.autoChangeSeconds);
    autoChangeCheck->setChecked(o.autoChange);
    // In a selector that cannot be edited, a name that is not in the list leaves the present
    // choice unchanged.
    hotkeySelector->setCurrentText(o.hotkeyName);
    hotkeyCheck->setChecked(o.hotkey);
    clearBrowserCheck->setChecked(o.clearBrowser);
    redialIntervalEdit->setText(o.redialSeconds);
    redialCheck->setChecked(o.redial);
    localLockCheck->setChecked(o.localLock);
}

int MainWindow::routeTypeIndex() const
{
    // The result is -1 while nothing is selected, so callers must not use it as an index
    // unchecked.
    return routeTypeSelector->currentIndex();
}

void MainWindow::showCurrentLine()
{
    currentLineLabel->setText(currentLineText());
    // The new line text can differ in length from the old one, so the row is laid out again each
    // time.
    fitStatusRow();
}

void MainWindow::openWebPanes(const QString& serviceHost)
{
    bannerPane->navigate(PageUrl(serviceHost, Page::MainTop));
    newsPane->navigate(PageUrl(serviceHost, Page::News));
}

// The latency tests' view of the window.

QString MainWindow::lineSelectorText() const
{
    return lineSelector->currentText();
}

QString MainWindow::selectedArea() const
{
    return areaSelector->currentText();
}

void MainWindow::focusLineSelector()
{
    lineSelector->setFocus();
}

QString MainWindow::batchTestCaption() const
{
    return batchTestButton->text();
}

void MainWindow::setBatchTestCaption(const QString& caption)
{
    batchTestButton->setText(caption);
    // The edge is right() plus 1, since QRect::right() is the last pixel inside: a button at x 100
    // and 80 wide gives 179 + 1 = 180.
    FitCaptionRow({batchTestButton}, batchTestButton->geometry().right() + 1);
}

void MainWindow::setSingleTestEnabled(bool enabled)
{
    singleTestButton->setEnabled(enabled);
}

QPoint MainWindow::windowPosition() const
{
    // For a top-level window pos() is the corner of the frame in screen coordinates, title bar
    // included, unlike geometry().
    return pos();
}

// Events.

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored, and are not reported. A show() made by the program is, including one after hide().
    if (!event->spontaneous())
        Q_EMIT shown();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!m_closeApproved && m_closeGuard && !m_closeGuard->closeAllowed()) {
        event->ignore();
        return;
    }
    event->accept();
    Q_EMIT closing();
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    // Enter that reaches the window itself (no control took it) runs the connect command.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The focus has to be checked because a line edit lets Enter travel on to its parents after
    // emitting returnPressed. Without the check, Enter in the search box would run the search and
    // then connect as well.
    QWidget* focus = focusWidget();
    if (enter && (!focus || focus == this || focus == centralWidget())) {
        Q_EMIT connectRequested();
        event->accept();
        return;
    }
    // Other keys, and Enter while a control inside the window has the focus, keep their default
    // handling.
    QMainWindow::keyPressEvent(event);
}

} // namespace lumvex
