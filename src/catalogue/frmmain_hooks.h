#pragma once

#include <QString>
#include <functional>

namespace lumvex {

class frmmain;

// What the main window needs from the rest of the program, and where other subsystems
// attach their handlers. The window's slots carry the handler names and forward to these;
// an unset hook does nothing (or answers as noted). Hooks may be set at construction or
// later through frmmain::hooks, before the event that uses them.
struct frmmainHooks
{
    using Action = std::function<void()>;

    // Creation and start-up.
    std::function<void(frmmain&)> runLogin;               // runs the login window modally
    std::function<void(frmmain&)> prepareNetworkLayer;    // routing helpers, route tables
    std::function<void(frmmain&)> createDialupComponents; // connection, statistics, entry
    std::function<bool()> getlocaldns;                    // true when the DNS snapshot worked
    Action routetypeChange;                               // change of the route type list
    std::function<void(quint32 keyCode)> SetHotKeyClick;  // registers the IP-change hotkey
    Action RemoveHotKey;                                  // unregisters it, errors ignored

    // Close: FormCloseQuery answers whether the window may close (yes when unset).
    std::function<bool()> FormCloseQuery;
    Action FormClose;

    // Connect and disconnect.
    Action btn_connClick;
    Action btn_conn2Click;
    Action btn_disconnClick;
    Action btn_disconn2Click;

    // Latency tests.
    Action btn_speedClick;
    Action cesuClick;
    Action Timer1Timer;

    // Account and settings dialogs.
    Action N11Click; // registration
    Action N3Click;  // recharge page
    Action N4Click;  // password change
    Action N15Click; // settings (main menu)
    Action N16Click; // settings (tray menu)

    // IP change.
    Action onechangelineClick;
    Action autochangelineTimer;
    Action onechangetimeTimer;

    // Connection monitor, traffic, heartbeat, redial, version reminder.
    Action dialupstatusTimer;
    Action dialupcheckTimer;
    Action Timer2Timer;
    Action rast12Timer;
    Action statuscheckTimer;
    Action statuscheck1Timer;
    Action statuscheck2Timer;
    Action autodialstatusTimer;
    Action vercheckTimer;
};

} // namespace lumvex
