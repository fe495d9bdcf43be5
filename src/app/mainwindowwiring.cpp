#include "app/mainwindowwiring.h"

#include "app/fastestline.h"
#include "app/iphotkey.h"
#include "app/loginwindow.h"
#include "app/mainwindow.h"
#include "app/publiciphistorywindow.h"
#include "dialogs/dialogcommands.h"
#include "tunnel/connectioncontroller.h"
#include "tunnel/ipchange.h"

namespace lumvex {

void ConnectConnection(MainWindow& main, ConnectionController& connection)
{
    QObject::connect(&main, &MainWindow::connectRequested, &connection,
                     &ConnectionController::connectClicked);
    QObject::connect(&main, &MainWindow::ipChangeConnectRequested, &connection,
                     &ConnectionController::ipChangeConnect);
    QObject::connect(&main, &MainWindow::disconnectRequested, &connection,
                     &ConnectionController::disconnectClicked);
    QObject::connect(&connection, &ConnectionController::disconnected, &main,
                     &MainWindow::connectionEnded);
    // The tray, the busy bar and the lock's notice follow the connection's phase.
    QObject::connect(&connection, &ConnectionController::phaseChanged, &main,
                     &MainWindow::showConnectionPhase);
    main.showConnectionPhase(connection.phase());
}

void ConnectFastestLine(MainWindow& main, FastestLineController& fastest)
{
    QObject::connect(&main, &MainWindow::fastestLineRequested, &fastest,
                     &FastestLineController::run);
    // This joins a signal to a signal: the main window emits connectRequested again as its own, so
    // the request takes the path that ConnectConnection sets up.
    QObject::connect(&fastest, &FastestLineController::connectRequested, &main,
                     &MainWindow::connectRequested);
}

void ConnectIpChange(MainWindow& main, IpChangeController& ipChange)
{
    QObject::connect(&main, &MainWindow::oneClickChangeRequested, &ipChange,
                     &IpChangeController::oneClickChange);
}

void ConnectPublicIp(MainWindow& main, PublicIpController& publicIp)
{
    // The open window is looked up among the main window's direct children each time instead of
    // being kept in a pointer. It deletes itself on close, so a kept pointer would dangle, while
    // the lookup then finds nothing.
    const auto openWindow = [&main] {
        return main.findChild<PublicIpHistoryWindow*>(QString(), Qt::FindDirectChildrenOnly);
    };
    // The lambda holds references to both objects. One is the sender and the other the context, so
    // the connection is gone once either is destroyed.
    QObject::connect(&main, &MainWindow::publicIpHistoryRequested, &publicIp,
                     [&main, &publicIp, openWindow] {
                         PublicIpHistoryWindow* window = openWindow();
                         if (!window) {
                             window = new PublicIpHistoryWindow(main.messages(), &main);
                             window->setAttribute(Qt::WA_DeleteOnClose);
                         }
                         window->showRecords(publicIp.history());
                         window->show();
                         window->raise();
                         window->activateWindow();
                     });
    // With no history window open a change does nothing here, since the next opening reads the
    // whole history anyway.
    QObject::connect(&publicIp, &PublicIpController::historyChanged, &main,
                     [&publicIp, openWindow] {
                         if (PublicIpHistoryWindow* window = openWindow())
                             window->showRecords(publicIp.history());
                     });
}

void ConnectDialogCommands(MainWindow& main, DialogCommands& dialogs)
{
    QObject::connect(&main, &MainWindow::registrationRequested, &dialogs,
                     &DialogCommands::registrationClicked);
    QObject::connect(&main, &MainWindow::rechargeRequested, &dialogs,
                     &DialogCommands::rechargeClicked);
    QObject::connect(&main, &MainWindow::passwordChangeRequested, &dialogs,
                     &DialogCommands::passwordChangeClicked);
    QObject::connect(&main, &MainWindow::settingsRequested, &dialogs,
                     &DialogCommands::settingsClicked);
}

void ConnectHotkey(IpChangeHotkey& hotkey, MainWindow& main)
{
    QObject::connect(&hotkey, &IpChangeHotkey::pressed, &main, &MainWindow::clickOneClickChange);
}

void ConnectLoginWindow(LoginWindow& login, MainWindow& main)
{
    // A language change emitted before this connection never reached the main window, which is why
    // the remembered language is passed on by hand below. A zero there leaves the labels as they
    // are.
    QObject::connect(&login, &LoginWindow::languageChanged, &main, &MainWindow::relabel);
    QObject::connect(&login, &LoginWindow::loginAccepted, &main, &MainWindow::showAcceptedLogin);
    // A remembered language relabelled the login window while it was made.
    if (const int language = login.rememberedLanguage())
        main.relabel(language);
}

} // namespace lumvex
