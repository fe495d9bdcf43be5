#pragma once

namespace lumvex {

class ConnectionController;
class DialogCommands;
class FastestLineController;
class IpChangeController;
class IpChangeHotkey;
class LoginWindow;
class MainWindow;
class PublicIpController;

// How intents of the windows reach controllers that do not know the main window. The
// Application and the tests wire them the same way.

// Connect and disconnect: the button, the keys and menu items that stand for it, and the
// hidden IP-change connect button; and the window's tray, busy bar and lock notice
// following the connection's phase.
void ConnectConnection(MainWindow& main, ConnectionController& connection);
// The fastest-line command: the window's item runs it, and its connect is the connect
// button's.
void ConnectFastestLine(MainWindow& main, FastestLineController& fastest);
// The one-click IP change (the hidden menu item that the hotkey clicks).
void ConnectIpChange(MainWindow& main, IpChangeController& ipChange);
// The account menu, the settings items of both menus and the recharge item.
void ConnectDialogCommands(MainWindow& main, DialogCommands& dialogs);
// Whatever key it was, a press of the hotkey is a click of the one-click IP change.
void ConnectHotkey(IpChangeHotkey& hotkey, MainWindow& main);
// The public IP history item opens the history window (one at a time), which follows the
// history while it is open.
void ConnectPublicIp(MainWindow& main, PublicIpController& publicIp);
// The login window's language relabels the main window too, and an accepted login puts
// its labels there.
void ConnectLoginWindow(LoginWindow& login, MainWindow& main);

} // namespace lumvex
