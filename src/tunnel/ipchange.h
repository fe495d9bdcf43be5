#pragma once

#include "common/appstate.h"
#include "common/messagepresenter.h"

#include <QObject>

class QTimer;

namespace lumvex {

class ConnectionController;
class ConnectionView;

namespace platform {
class BrowserTraces;
}

// Intervals of the IP change. The defaults are the program's; tests may shorten them.
struct IpChangeTimings
{
    // The one-click change's lockout: its timer's interval, then a wait inside its tick.
    static constexpr int kLockoutIntervalMs = 15000;
    static constexpr int kLockoutTailMs = 12000;
    // The pause before the next line is dialled.
    static constexpr int kNextLinePauseMs = 2000;

    int lockoutMs = kLockoutIntervalMs;
    int lockoutTailMs = kLockoutTailMs;
    int nextLinePauseMs = kNextLinePauseMs;
};

// The change of the public IP: the connection is ended and the next line of the line tree
// dialled. Three things ask for it: the automatic change's schedule (the connection's
// "autochangeline" timer, or a failed attempt moving on at once), and the one-click change
// that the IP-change hotkey clicks, which the lockout timer ("onechangetime") holds back
// for about 27 s after each click.
//
// All on the user-interface thread. The pause before dialling and the lockout's tail
// dispatch events, so other ticks, clicks and hotkey presses are handled meanwhile.
class IpChangeController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IpChangeController)
public:
    struct Dependencies
    {
        ConnectionView& view;
        AppState& state;
        Messages messages;
        ConnectionController& connection;
        // Null: there is nothing to clear.
        platform::BrowserTraces* browserTraces = nullptr;
        IpChangeTimings timings;
    };

    explicit IpChangeController(Dependencies deps, QObject* parent = nullptr);

    QTimer* lockoutTimer() const { return m_lockoutTimer; }

public Q_SLOTS:
    // The automatic change is due.
    void scheduledChange();
    // The one-click change (the hotkey's click).
    void oneClickChange();
    void lockoutTick();
    // From the current line to the next row of the tree (the first after the last), which
    // is selected and dialled; a tree of one row redials that row.
    void selectNextLine();

private:
    // The browser clearing when the options ask for it; false when it failed.
    bool clearBrowserIfAsked();

    Dependencies m_deps;
    QTimer* m_lockoutTimer = nullptr;
};

} // namespace lumvex
