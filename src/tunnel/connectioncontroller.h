#pragma once

#include "common/appstate.h"
#include "common/messagepresenter.h"
#include "tunnel/connectionphase.h"
#include "tunnel/dialplan.h"
#include "tunnel/heartbeat.h"
#include "tunnel/trafficdisplay.h"

#include <QDateTime>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace lumvex {

class ConnectionLog;
class ConnectionView;
class LineCatalogue;
class NetConfig;
class ServiceClient;

namespace platform {
class BrowserTraces;
class Dialer;
class L2tpReadiness;
class MachineFacts;
struct DialEntry;
} // namespace platform

// Intervals of the connection's timers and waits. The defaults are the program's; tests
// may shorten them.
struct ConnectionTimings
{
    static constexpr int kDialPollIntervalMs = 1000;
    static constexpr int kDialDeadlineMs = 14000;
    static constexpr int kConnectedNoticeIntervalMs = 1000;
    static constexpr int kDropCheckIntervalMs = 20000;
    // The pause before an attempt that failed moves on to the next line.
    static constexpr int kNextLinePauseMs = 1000;
    // How long a hang-up waits for the dial to end.
    static constexpr int kHangUpWaitMs = 3000;

    int dialPollMs = kDialPollIntervalMs;
    int dialDeadlineMs = kDialDeadlineMs;
    int connectedNoticeMs = kConnectedNoticeIntervalMs;
    int trafficMs = TrafficDisplay::kTrafficIntervalMs;
    int firstHeartbeatMs = Heartbeat::kFirstHeartbeatDelayMs;
    int secondHeartbeatMs = Heartbeat::kSecondHeartbeatDelayMs;
    int dropCheckMs = kDropCheckIntervalMs;
    int nextLinePauseMs = kNextLinePauseMs;
    int hangUpWaitMs = kHangUpWaitMs;
};

// The connection of the main window, from the connect command to the disconnect: it
// checks the options, turns the chosen line into a dial (relay lines, bypass route and
// lock, L2TP readiness, credentials from the back end where the line asks for them), and
// watches the dial until it connects, fails or runs out of time; once connected it shows
// traffic and reports to the back end; the disconnect reports the connection's end and
// puts the network back.
//
// Its state is one phase (connectionphase.h), set in one place (setPhase), which emits
// phaseChanged, keeps the run's connection flag (ConnectionState::VpnConnected: the
// tunnel is up, also while its stop report is under way) and starts and stops the dial's
// poll and deadline, which belong to the dialling phase; leaving for idle stops the
// traffic display and the reports. The transitions: a connect command goes from idle
// through preparing (and authorising, where the line's kind asks the back end) to
// dialling; the dial's state moves dialling to connected, or back to idle when it fails or
// runs out of time; the disconnect goes to idle, through disconnecting while a stop report
// is under way; a drop goes to idle (and a redial on to preparing).
//
// All on the user-interface thread. It owns its timers: the dial poll ("dialupstatus"),
// the dial deadline ("dialupcheck"), the connected notice ("Timer2"), the traffic display
// ("rast12", TrafficDisplay), the heartbeat ("statuscheck", "statuscheck1",
// "statuscheck2", Heartbeat), the drop check ("autodialstatus") and the automatic IP
// change ("autochangeline"). A drop is handled here (dropredial.cpp); what the automatic
// change's tick does belongs to the IP change (autoChangeDue).
//
// Nothing here waits: a step that needs a result (the server's lookup, the L2TP
// preparation, the authorisation request, the stop report, the pause before the next
// line) starts it and returns, and the next step runs when the result or the timer
// arrives, so the disconnect and the timers run in between. A connect command that was
// ended or replaced meanwhile (it is no longer the command under way) stops there.
// Message boxes stay modal.
class ConnectionController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConnectionController)
public:
    // Redials counted since the program started after which the drop check stops itself
    // after each redial.
    static constexpr int kRedialCountLimit = 1000;

    struct Dependencies
    {
        ConnectionView& view;
        AppState& state;
        const LineCatalogue& catalogue;
        Messages messages;
        ServiceClient& client;
        platform::Dialer& dialer;
        platform::L2tpReadiness& l2tp;
        // Null: the platform makes no network changes.
        NetConfig* network = nullptr;
        // The host lookup of a server's name. Null: only a dotted address can be dialled.
        platform::MachineFacts* facts = nullptr;
        // Null: there is nothing to clear.
        platform::BrowserTraces* browserTraces = nullptr;
        // Checks and saves the option box; false when a check failed (its message shown).
        std::function<bool()> saveOptions;
        // Empty: the system's local time and random numbers.
        std::function<QDateTime()> clock;
        RandomBelow random;
        ConnectionTimings timings;
        // Null: the steps are not logged.
        ConnectionLog* log = nullptr;
    };

    explicit ConnectionController(Dependencies deps, QObject* parent = nullptr);
    ~ConnectionController() override;

    QTimer* dialPollTimer() const { return m_dialPollTimer; }
    QTimer* dialDeadlineTimer() const { return m_dialDeadlineTimer; }
    QTimer* connectedNoticeTimer() const { return m_connectedNoticeTimer; }
    QTimer* dropCheckTimer() const { return m_dropCheckTimer; }
    QTimer* autoChangeTimer() const { return m_autoChangeTimer; }
    TrafficDisplay& traffic() const { return *m_traffic; }
    Heartbeat& heartbeat() const { return *m_heartbeat; }

    // Hangs up the dial and deletes its entry (also an entry still dialling under that
    // name); errors are ignored.
    void hangUpAndDeleteEntry();
    // The lock's host routes go and DNS comes back (routes and DNS of a connection).
    void undoNetworkChanges();
    // The system sleeps and wakes (sleephandling.cpp). Before the sleep a connection or
    // attempt ends as the user's disconnect ends it (stop report, hang-up, the network
    // put back, a lock kept); `done` runs once it has ended (at once when nothing was
    // live). True when something was ended.
    bool endForSleep(const std::function<void()>& done);
    // After the sleep, a connection that the sleep ended goes on as a dropped one, through
    // the drop check: the redial when it is on, the drop's notice otherwise.
    void resumeAfterSleep();
    // The machine's way out changed under the live tunnel: its dial is hung up and the
    // drop check handles it as a drop.
    void dropForNetworkChange(const QString& why);
    // Redials whose connect command ran, since the program started; never reset.
    int redialCount() const { return m_redialCount; }
    // The program closes: every timer stops, a command waiting somewhere ends there and no
    // later command dials. The dial itself is left to hangUpAndDeleteEntry, which the
    // close runs after putting the network back.
    void endForClose();
    bool endedForClose() const { return m_endedForClose; }
    // Where the connection stands; phaseChanged tells each change.
    ConnectionPhase phase() const { return m_phase; }
    // A step waits for its result (a request, a lookup, the preparation, a pause), here or
    // in the heartbeat.
    bool waiting() const;

    // The IP change's connect command; `done` runs when the command has ended (dialling,
    // or stopped where it stopped).
    void ipChangeConnectThen(std::function<void()> done);
    // The disconnect of an IP change; `then` runs once it is complete (after the stop
    // report's reply where one is sent).
    void disconnectForIpChangeThen(std::function<void()> then);
    // The user's disconnect, with `then` run once it is complete.
    void disconnectThen(std::function<void()> then);
    // What runs when the automatic change is due (after autoChangeDue), with a continuation
    // for when the change has ended; unset: the change counts as ended at once.
    void setAutoChangeHandler(std::function<void(std::function<void()>)> handler)
    {
        m_autoChangeHandler = std::move(handler);
    }

public Q_SLOTS:
    // The user's connect command.
    void connectClicked();
    // The same for an IP change: no browser clearing, no expired-account refusal, and the
    // automatic change is left as it is.
    void ipChangeConnect();
    // The user's disconnect: also ends the automatic IP change.
    void disconnectClicked();
    // The disconnect of an IP change: the automatic change keeps its schedule.
    void disconnectForIpChange();

    void dialPollTick();
    void dialDeadlineTick();
    void connectedNoticeTick();
    void dropCheckTick();
    void autoChangeTick();

Q_SIGNALS:
    // The automatic IP change is due: its timer ticked, or a failed attempt moves on to the
    // next line at once.
    void autoChangeDue();
    // The connection came up: a running batch latency test is to end.
    void batchTestEndRequested();
    // A dial came up: after a connect command, an IP change or a redial.
    void connected();
    // An IP change begins: the connection ends so that the next line can be dialled.
    void ipChangeStarted();
    // The user's connect command (also a redial) begins: no IP change is under way any more.
    void userConnectStarted();
    // A connection or attempt ended: a disconnect (the user's, an IP change's, an account
    // ending) or a drop.
    void disconnected();
    // The phase changed (setPhase).
    void phaseChanged(lumvex::ConnectionPhase phase);

private:
    enum class Variant { User, IpChange };
    struct Credentials;

    struct ConnectRun;
    using Step = std::function<void()>;

    // The connect command (connectcommand.cpp), in steps; `done` runs when it has ended.
    void runConnect(Variant variant, std::function<void()> done);
    void connectToServer(std::shared_ptr<ConnectRun> run, const QString& serverIPv4);
    void connectReady(std::shared_ptr<ConnectRun> run);
    void connectAuthorised(std::shared_ptr<ConnectRun> run, const Credentials& credentials);
    void resolveServer(const QString& server, std::function<void(const QString&)> then);
    void readyForL2tp(std::shared_ptr<ConnectRun> run, std::function<void(bool)> then);
    void authorise(std::shared_ptr<ConnectRun> run,
                   std::function<void(std::optional<Credentials>)> then);
    // `run` is still the command under way.
    bool current(const std::shared_ptr<ConnectRun>& run) const { return run && run == m_run; }
    void startDial(const platform::DialEntry& entry, Variant variant);
    // Counts a step that waits; the returned step counts it done before it runs `step`.
    Step waitFor(Step step);
    // Runs `step` after `ms` (a precise single-shot timer of this object).
    void after(int ms, Step step);

    // The monitor (connectionmonitor.cpp).
    void applyConnectedState();
    void dialFailed(int code);
    void dialTimedOut();
    void moveToNextLine();
    // The automatic change, through its handler; `done` when the change has ended.
    void runAutoChange(std::function<void()> done);
    // The drop check's notice (dropredial.cpp).
    void showDropNotice();

    // The disconnect (disconnect.cpp).
    void runDisconnect(Variant variant, std::function<void()> then);
    // The one place the phase changes.
    void setPhase(ConnectionPhase phase);
    void finishDisconnect(Variant variant);

    int language() const { return m_deps.messages.languageCode(); }
    QString localize(const MessageText& text) const { return m_deps.messages.localize(text); }
    quint32 handle() const;
    qint64 nowMs() const;
    void stopRunningReports();
    // The connection log (connectionlog.h), when there is one.
    void note(const QString& text);
    // Notes what the network steps changed since `before`.
    void noteNetworkChanges(const NetworkFlags& before);
    // Notes the lines the dialer's programs printed since the last look (dial `dial`).
    void noteDialLog(quint32 dial);

    Dependencies m_deps;
    QTimer* m_dialPollTimer = nullptr;
    QTimer* m_dialDeadlineTimer = nullptr;
    QTimer* m_connectedNoticeTimer = nullptr;
    QTimer* m_dropCheckTimer = nullptr;
    QTimer* m_autoChangeTimer = nullptr;
    TrafficDisplay* m_traffic = nullptr;
    Heartbeat* m_heartbeat = nullptr;
    ConnectionPhase m_phase = ConnectionPhase::Idle;
    // The connect command under way; a disconnect, a new command or the close ends it.
    std::shared_ptr<ConnectRun> m_run;
    // The dial state the log last noted, so that each change is noted once.
    int m_notedDialState = -1;
    QString m_notedDialText;
    int m_notedDialLogLines = 0;
    int m_redialCount = 0;
    // A connection or attempt ended for the system's sleep, not yet resumed.
    bool m_endedForSleep = false;
    bool m_endedForClose = false;
    // The line of the connect under way, for the connected balloon.
    QString m_dialledLine;
    // A drop with redial off was handled and no attempt started since: each drop check
    // tick tells the user again.
    bool m_dropNoticeRepeats = false;
    // Steps that wait for their result.
    int m_waiting = 0;
    std::function<void(std::function<void()>)> m_autoChangeHandler;
};

} // namespace lumvex
