#pragma once

#include "common/appstate.h"
#include "common/messagepresenter.h"

#include <QObject>
#include <functional>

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
// All on the user-interface thread. The pause before dialling and the lockout's tail are
// timers, so other ticks, clicks and hotkey presses are handled meanwhile.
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
    ~IpChangeController() override;

    QTimer* lockoutTimer() const { return m_lockoutTimer; }
    // The lockout's tail: the wait after the lockout timer's tick before the lockout ends.
    QTimer* lockoutTailTimer() const { return m_lockoutTail; }
    // A pause before dialling runs, or the connection waits for a result.
    bool waiting() const;
    // The change to the next line, with `done` run once its connect command has ended.
    void selectNextLineThen(std::function<void()> done);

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
    void runScheduledChange(std::function<void()> done);
    void after(int ms, std::function<void()> step);

    Dependencies m_deps;
    QTimer* m_lockoutTimer = nullptr;
    QTimer* m_lockoutTail = nullptr;
    int m_waiting = 0;
};

} // namespace lumvex
