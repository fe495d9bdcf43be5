// The main window as the connection sees it (ConnectionView).
#include "app/mainwindow.h"
#include "catalogue/linetreemodel.h"
#include "catalogue/linetreeview.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace lumvex {

namespace {

// Carries the calls of the connection and fastest-line code to the window's widgets: queries read
// the selectors, buttons and tree model at the moment of the call, and setters change texts,
// colours and enabled flags. lockConnectControls and unlockConnectControls switch the same set of
// controls in opposite directions, while showConnectedControls and showDisconnectedControls touch
// a few controls and do not undo each other. Setters of the visible status labels end by fitting
// the status rows again, because a new text changes the room its neighbours have.
void SetEnabled(std::initializer_list<QWidget*> widgets, bool enabled)
{
    for (QWidget* widget : widgets)
        widget->setEnabled(enabled);
}

} // namespace

// The row comes from the tree's current index, so -1 means that no row is current, as in an empty
// tree.
int MainWindow::focusedLineRow() const
{
    const QModelIndex current = lineTree->currentIndex();
    return current.isValid() ? current.row() : -1;
}

int MainWindow::lineRowCount() const
{
    return lineTreeModel->rowCount();
}

// A row outside the model gives an empty name, so a row kept from before a refill does no harm:
// with 5 rows, both -1 and 5 return empty.
QString MainWindow::lineRowName(int row) const
{
    if (row < 0 || row >= lineTreeModel->rowCount())
        return {};
    return lineTreeModel->record(row).name;
}

void MainWindow::focusLineRow(int row)
{
    lineTree->setFocusedRow(row);
}

bool MainWindow::selectLineByName(const QString& name)
{
    // findText matches the whole text, case included, and gives the first of equal entries. When
    // nothing matches, the present selection stays as it is.
    const int index = lineSelector->findText(name);
    if (index < 0)
        return false;
    lineSelector->setCurrentIndex(index);
    return true;
}

void MainWindow::focusLineTree()
{
    lineTree->setFocus();
}

ConnectChoice MainWindow::connectChoice() const
{
    ConnectChoice choice;
    choice.area = selectedArea();
    choice.line = lineSelectorText();
    // Passes the window itself as the view, so the row is worked out through the same query
    // methods that callers use.
    choice.lineRow = ChosenLineRow(*this);
    choice.routeType = routeTypeIndex();
    choice.pptpMode = pptpModeChosen();
    choice.l2tpMode = l2tpModeChosen();
    choice.strongEncryption = strongEncryptionChosen();
    return choice;
}

bool MainWindow::pptpModeChosen() const
{
    return pptpModeButton->isChecked();
}

bool MainWindow::l2tpModeChosen() const
{
    return l2tpModeButton->isChecked();
}

// A click on a mode button names the mode in the protocol label.
void MainWindow::showProtocolMode()
{
    // The second mode's button alone decides; whenever it is not checked the label names mode one.
    protocolLabel->setText(l2tpModeButton->isChecked()
                               ? m_messages.localize(QStringLiteral("Protocol: Mode two"),
                                                     QStringLiteral("模式: 模式二"))
                               : m_messages.localize(QStringLiteral("Protocol: Mode one"),
                                                     QStringLiteral("模式: 模式一")));
}

bool MainWindow::strongEncryptionChosen() const
{
    return strongEncryptionCheck->isChecked();
}

void MainWindow::lockConnectControls()
{
    SetEnabled(
        {lineSelector, areaSelector, routeTypeSelector, strongEncryptionCheck, connectButton},
        false);
    // An action is not a widget, so SetEnabled cannot take it along with the rest.
    fastestLineAction->setEnabled(false);
    disconnectButton->setEnabled(true);
    SetEnabled({pptpModeButton, l2tpModeButton, singleTestButton, batchTestButton, lineTree,
                lineSearchEdit, lineSearchButton},
               false);
}

// Enables the whole set whatever its state was before the lock, so a caller that wants connecting
// to stay barred has to call setConnectEnabled(false) after this.
void MainWindow::unlockConnectControls()
{
    SetEnabled({batchTestButton, lineTree, lineSelector, areaSelector, routeTypeSelector,
                strongEncryptionCheck, connectButton, pptpModeButton, l2tpModeButton,
                singleTestButton, lineSearchEdit, lineSearchButton},
               true);
    fastestLineAction->setEnabled(true);
    disconnectButton->setEnabled(false);
}

// Button and menu action change together, because connectAllowed() reads the button alone and
// would otherwise disagree with the menu.
void MainWindow::setConnectEnabled(bool enabled)
{
    connectButton->setEnabled(enabled);
    fastestLineAction->setEnabled(enabled);
}

void MainWindow::showConnectedControls()
{
    gameSelector->setEnabled(false);
    batchTestButton->setEnabled(false);
    lineTree->setEnabled(false);
    disconnectButton->setEnabled(true);
}

void MainWindow::showDisconnectedControls()
{
    gameSelector->setEnabled(true);
    infoButton->setEnabled(true);
}

void MainWindow::setStatusText(const QString& text)
{
    statusLabel->setText(text);
    fitStatusRow();
    // Every end of a connection tells its status: the lock may hold now.
    refreshTrayState();
}

void MainWindow::setStatusPanelText(const QString& text)
{
    offscreenStatusPanels[0]->setText(text);
}

void MainWindow::setTrafficPanelText(const QString& text)
{
    offscreenStatusPanels[1]->setText(text);
}

void MainWindow::setLineText(const QString& text)
{
    currentLineLabel->setText(text);
    fitStatusRow();
    updateTrayToolTip();
}

void MainWindow::setTrafficText(const QString& text)
{
    trafficLabel->setText(text);
    fitStatusRow();
}

// Any label other than Line or Traffic falls through to the status label.
void MainWindow::setLabelRed(Label label, bool red)
{
    QLabel* target = statusLabel;
    if (label == Label::Line)
        target = currentLineLabel;
    else if (label == Label::Traffic)
        target = trafficLabel;
    QPalette palette = target->palette();
    // The normal colour comes from the application's palette, since the label's own may still hold
    // the red of an earlier call.
    palette.setColor(QPalette::WindowText,
                     red ? QColor(Qt::red) : QApplication::palette().color(QPalette::WindowText));
    target->setPalette(palette);
}

QString MainWindow::windowCaption() const
{
    return windowTitle();
}

// The window hides only while the tray icon can be seen; otherwise it is minimised, so the user
// keeps a way to bring it back.
void MainWindow::minimizeToTray()
{
    if (m_hasSystemTray && trayIcon && trayIcon->isVisible())
        hide();
    else
        showMinimized();
}

void MainWindow::setTrayHint(const QString& hint)
{
    m_trayHint = hint;
    updateTrayToolTip();
}

void MainWindow::setOnlineTime(qint64 onlineMs)
{
    m_onlineMs = onlineMs;
    updateTrayToolTip();
}

void MainWindow::setAccountText(const QString& text)
{
    accountLabel->setText(text);
    fitStatusRow();
}

QObject* MainWindow::boxParent()
{
    return this;
}

int MainWindow::shownRowCount() const
{
    return lineTreeModel->rowCount();
}

QString MainWindow::shownRowDelay(int row) const
{
    if (row < 0 || row >= lineTreeModel->rowCount())
        return {};
    return lineTreeModel->record(row).delay;
}

// The button's enabled flag is the record of whether connecting is allowed, so setConnectEnabled,
// the lock and the unlock all decide this answer.
bool MainWindow::connectAllowed() const
{
    return connectButton->isEnabled();
}

void MainWindow::chooseShownRow(int row)
{
    // The row gets the focus before the click slot runs, in the order of a real click on it.
    lineTree->setFocusedRow(row);
    lineTreeClicked();
}

} // namespace lumvex
