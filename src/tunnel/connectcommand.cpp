// The connect command: from the chosen line to a started dial.
#include "backend/digests.h"
#include "backend/ipcheckreply.h"
#include "catalogue/linecatalogue.h"
#include "common/textflag.h"
#include "netconfig/cachecleaning.h"
#include "netconfig/netconfig.h"
#include "platform/dialer.h"
#include "platform/dialerrors.h"
#include "platform/l2tpreadiness.h"
#include "platform/machinefacts.h"
#include "platform/serveraddress.h"
#include "tunnel/connectchoice.h"
#include "tunnel/connectioncontroller.h"
#include "tunnel/connectionlog.h"
#include "tunnel/connectiontexts.h"
#include "tunnel/connectionview.h"
#include "tunnel/dialsettings.h"
#include "tunnel/monitorrules.h"

#include <QScopeGuard>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <utility>

namespace lumvex {

namespace {

// Carries one connect command from the window's choices to a started dial, as a chain of steps
// that may each pause for a worker thread or a reply. The path is runConnect, resolveServer,
// connectToServer, readyForL2tp where needed, connectReady, authorise, connectAuthorised and
// startDial. A shared ConnectRun travels along and collects plan, address and dial entry. Steps
// that resume after a pause first ask current(run), so an attempt that was ended or replaced goes
// no further. In each step a scope guard finishes the run on an early return and is dismissed just
// before the run is handed on.
QString DeviceName(platform::DeviceKind kind)
{
    return kind == platform::DeviceKind::Pptp ? QStringLiteral("PPTP") : QStringLiteral("L2TP");
}

} // namespace

// What the dial logs in with. Passed as an optional between the steps: an empty one means the
// command ended during authorisation.
struct ConnectionController::Credentials
{
    QString userName;
    QString password;
    bool reportsSuppressed = true;
};

// One connect command on its way through its steps.
struct ConnectionController::ConnectRun
{
    Variant variant = Variant::User;
    ConnectChoice choice;
    DialPlan plan;
    // Empty when the server did not resolve; connectReady then falls back to the plan's server
    // text.
    QString serverIPv4;
    platform::DialEntry dialEntry;
    std::function<void()> done;

    // The command has ended (dialling, or stopped where it stopped); once.
    void finish()
    {
        // The exchange empties `done` before calling it, so a second finish(), even one made from
        // inside the callback, does nothing.
        if (auto call = std::exchange(done, {}))
            call();
    }
};

void ConnectionController::connectClicked()
{
    // Sent before any check, so listeners hear of the click even when the command stops at once.
    Q_EMIT userConnectStarted();
    runConnect(Variant::User, {});
}

void ConnectionController::ipChangeConnect()
{
    runConnect(Variant::IpChange, {});
}

// `done` runs when the command has ended, also when it stopped early; it does not mean that the
// tunnel is up.
void ConnectionController::ipChangeConnectThen(std::function<void()> done)
{
    runConnect(Variant::IpChange, std::move(done));
}

// Checks the request, locks the window, drops the previous connection and finds the server. An IP
// change takes the same path but skips the browser clearing and the expired-account check.
void ConnectionController::runConnect(Variant variant, std::function<void()> done)
{
    using Label = ConnectionView::Label;
    ConnectionView& view = m_deps.view;
    AppState& state = m_deps.state;
    ConnectionState& c = state.connection;
    const bool user = variant == Variant::User;
    // Shared, because the callbacks of later steps keep the run alive after this function has
    // returned.
    auto run = std::make_shared<ConnectRun>();
    run->variant = variant;
    run->done = std::move(done);
    // Every early return below ends the command through this guard; it holds until the server
    // lookup takes the run over.
    auto end = qScopeGuard([&run] { run->finish(); });

    // endForClose() has run: no new command may begin.
    if (m_endedForClose)
        return;
    // Options are saved first; a refusal stops the command while the controls are still unlocked
    // and the old connection is untouched.
    if (m_deps.saveOptions && !m_deps.saveOptions())
        return;
    if (user && IsFlagOn(state.options.ClearOnChangeMode)) {
        view.setLabelRed(Label::Status, true);
        view.setStatusText(localize(connectiontext::kClearingBrowser));
        if (m_deps.browserTraces && !ClearBrowserTraces(*m_deps.browserTraces))
            return;
    }
    // The user's choices, once for the whole command.
    run->choice = view.connectChoice();
    const ConnectChoice& choice = run->choice;
    // Stored ahead of the blank-line check, so the row follows the window even when the command
    // ends there.
    c.CurrentLineRow = choice.lineRow;
    const QString& lineName = choice.line;
    if (lineName.trimmed().isEmpty()) {
        view.focusLineSelector();
        return;
    }
    if (user && IsFlagOn(state.login.AccountExpired)) {
        m_deps.messages.InfoBox(connectiontext::kAccountExpired, view.boxParent());
        disconnectClicked();
        return;
    }

    if (m_deps.log) {
        // Given to the log before this dial's first entry, so that the password is known there
        // before any text could carry it.
        m_deps.log->addSecret(state.login.UserPassword);
        // The heading joins line and area: line "A1" in area "North" gives "A1 (North)".
        m_deps.log->beginDial(lineName + QStringLiteral(" (") + choice.area + QLatin1Char(')'));
    }
    // The notes of the last dial are forgotten. noteDialLog() hands the line count to the dialer
    // as its starting point, so a new dial has to begin at 0.
    m_notedDialState = -1;
    m_notedDialText.clear();
    m_notedDialLogLines = 0;
    view.lockConnectControls();
    m_dropNoticeRepeats = false;
    // Marks this attempt as the one under way; startDial() and endForClose() clear it again.
    m_run = run;
    setPhase(ConnectionPhase::Preparing);
    // The previous dial and its entry go before new ones are made; with neither a handle nor an
    // entry name this does nothing.
    hangUpAndDeleteEntry();

    const QString entry = m_deps.catalogue.readEntry(choice.area, lineName);
    if (entry.isEmpty()) {
        // The window stays locked; the disconnect button is the way back. Nothing is under
        // way any more.
        note(QStringLiteral("The line has no entry in the line list"));
        // The run and the phase are settled before the box opens, so whatever happens while it is
        // shown finds the controller idle.
        m_run.reset();
        setPhase(ConnectionPhase::Idle);
        m_deps.messages.InfoBox(localize(connectiontext::kEntryMissing), view.boxParent());
        return;
    }
    const std::optional<DialPlan> plan = DialPlanFor(entry, m_deps.catalogue, m_deps.random);
    if (!plan) {
        // A relay entry that no line satisfies.
        note(QStringLiteral("No line matches the relay entry"));
        m_deps.messages.InfoBox(localize(connectiontext::kLineQueryFailed), view.boxParent());
        disconnectClicked();
        return;
    }
    run->plan = *plan;

    note(QStringLiteral("Server %1, server kind %2").arg(plan->server, plan->kind));
    // The server's address, looked up once here: the lock's host route and the dial both
    // take it, so a name with several addresses cannot route one and dial another.
    end.dismiss();
    // From here the callback is responsible for ending the run. For a dotted address it runs
    // before resolveServer() returns, for a name only after the lookup, which is why the guard has
    // to be off already.
    resolveServer(plan->server,
                  [this, run](const QString& serverIPv4) { connectToServer(run, serverIPv4); });
}

// Applies the routes and the lock for the found address, then shows the connecting texts. An empty
// address does not stop the command here.
void ConnectionController::connectToServer(std::shared_ptr<ConnectRun> run,
                                           const QString& serverIPv4)
{
    ConnectionView& view = m_deps.view;
    AppState& state = m_deps.state;
    auto end = qScopeGuard([&run] { run->finish(); });
    if (!current(run))
        return;
    const DialPlan& plan = run->plan;
    run->serverIPv4 = serverIPv4;
    if (serverIPv4.isEmpty())
        note(QStringLiteral("The server %1 has no IPv4 address").arg(plan.server));
    else if (serverIPv4 != plan.server)
        note(QStringLiteral("Server %1 is %2").arg(plan.server, serverIPv4));
    if (m_deps.network) {
        // A copy, not a reference: the two calls below may change the flags, and the log describes
        // the difference.
        const NetworkFlags before = state.network;
        m_deps.network->ApplyBypassRoute(run->choice.routeType);
        m_deps.network->ApplyLocalLock(state.options.LocalLockMode, serverIPv4);
        noteNetworkChanges(before);
    }
    view.setStatusPanelText(localize(connectiontext::kConnectingPanel));
    view.setStatusText(localize(connectiontext::kConnectingStatus));
    view.setLineText(LineStatus(language(), run->choice.line));
    m_dialledLine = run->choice.line;

    // Readiness may wait for a worker thread; the guard would otherwise report the end while the
    // preparation still runs.
    end.dismiss();
    if (NeedsL2tpReadiness(run->choice.l2tpMode, plan.proto)) {
        readyForL2tp(run, [this, run](bool ready) {
            if (ready)
                connectReady(run);
            else
                run->finish();
        });
        return;
    }
    connectReady(run);
}

// Settles the device and the server address of the dial entry, then asks for credentials.
void ConnectionController::connectReady(std::shared_ptr<ConnectRun> run)
{
    ConnectionView& view = m_deps.view;
    AppState& state = m_deps.state;
    ConnectionState& c = state.connection;
    auto end = qScopeGuard([&run] { run->finish(); });
    if (!current(run))
        return;
    const DialPlan& plan = run->plan;
    const DeviceChoice device = ChooseDevice(language(), run->choice.pptpMode, plan.proto);
    // Computed before authorise(), which sends it to the back end with the login.
    state.login.CheckCode = ComputeCheckCode(state.login.CheckKeyA, state.login.CheckKeyB);
    platform::DialEntry& dialEntry = run->dialEntry;
    dialEntry.device = device.kind;
    // A name that did not resolve goes as it is: the dialer refuses it (no lookup there).
    dialEntry.serverAddress = run->serverIPv4.isEmpty() ? plan.server : run->serverIPv4;
    // The state keeps the plan's own server text; only the dial entry carries the resolved
    // address.
    c.ServerAddress = plan.server;

    end.dismiss();
    authorise(run, [this, run](std::optional<Credentials> credentials) {
        if (credentials)
            connectAuthorised(run, *credentials);
        else
            run->finish();
    });
}

// Completes the entry and dials. The guard is not dismissed, so the run finishes as soon as
// startDial() returns, whether the dial started or not.
void ConnectionController::connectAuthorised(std::shared_ptr<ConnectRun> run,
                                             const Credentials& credentials)
{
    ConnectionView& view = m_deps.view;
    ConnectionState& c = m_deps.state.connection;
    auto end = qScopeGuard([&run] { run->finish(); });
    if (!current(run))
        return;
    platform::DialEntry& dialEntry = run->dialEntry;
    dialEntry.userName = credentials.userName;
    dialEntry.password = credentials.password;
    c.ReportsSuppressed = credentials.reportsSuppressed;
    // These credentials may belong to the line rather than the account, so their password needs
    // its own registration, ahead of the note below.
    if (m_deps.log)
        m_deps.log->addSecret(credentials.password);
    note(
        QStringLiteral("%1, user name %2").arg(DeviceName(dialEntry.device), credentials.userName));

    // One reading of the clock serves both the entry name and the connection id, so they describe
    // the same moment.
    const QDateTime now = m_deps.clock();
    // Kept in the state because hangUpAndDeleteEntry() needs the name to remove the entry later.
    c.EntryName = EntryNameAt(now);
    c.ConnectionId = ConnectionIdAt(now, m_deps.random);
    dialEntry.name = c.EntryName;
    dialEntry.security = SecurityPresetFor(run->choice.strongEncryption, dialEntry.device);
    startDial(dialEntry, run->variant);
}

// Wraps a step so that waiting() reports it as outstanding. The count rises here, when the wait
// begins, so the returned step must run exactly once: with two waits open it stands at 2 and
// reaches 0 only after both have run.
ConnectionController::Step ConnectionController::waitFor(Step step)
{
    ++m_waiting;
    return [this, step = std::move(step)] {
        // Lowered before the step runs, so the step no longer counts itself and may open a new
        // wait.
        --m_waiting;
        step();
    };
}

void ConnectionController::after(int ms, Step step)
{
    // The controller is the timer's context: Qt drops the call when the controller is destroyed
    // first.
    QTimer::singleShot(ms, Qt::PreciseTimer, this, waitFor(std::move(step)));
}

// The dotted IPv4 address of the server, empty when it has none, to `then`: at once for a
// dotted address, after the machine's host lookup (on a worker thread) for a name.
void ConnectionController::resolveServer(const QString& server,
                                         std::function<void(const QString&)> then)
{
    const QString dotted = platform::CheckedServerIPv4(server.trimmed());
    // Three cases answer without a lookup: a dotted address, no machine facts, and a blank server.
    // The last two pass on an empty string.
    if (!dotted.isEmpty() || !m_deps.facts || server.trimmed().isEmpty()) {
        then(dotted);
        return;
    }
    // The worker gets this pointer and a copy of the name, not the controller; the facts object
    // must outlive the lookup.
    platform::MachineFacts* facts = m_deps.facts;
    const QString name = server.trimmed();
    // A Step takes no argument, so the result travels through this shared slot, filled just before
    // `arrived` runs.
    auto found = std::make_shared<QString>();
    const Step arrived =
        waitFor([found, then = std::move(then)] { then(platform::CheckedServerIPv4(*found)); });
    // Only the lookup runs on the worker; the continuation is bound to the controller and runs on
    // its thread. A failed lookup becomes an empty string.
    QtConcurrent::run([facts, name] {
        return facts->ResolveIPv4(name).value_or(QString());
    }).then(this, [found, arrived](const QString& address) {
        *found = address;
        arrived();
    });
}

// L2TP readiness: the first-use flag, and on first use the preparation (on a worker
// thread). `then(true)` when the machine is ready and the attempt still current;
// `then(false)` when the command ends here.
void ConnectionController::readyForL2tp(std::shared_ptr<ConnectRun> run,
                                        std::function<void(bool)> then)
{
    using Flag = platform::L2tpReadiness::IpsecFlag;
    ConnectionView& view = m_deps.view;
    platform::L2tpReadiness* l2tp = &m_deps.l2tp;
    const Flag flag = l2tp->ipsecFlag();
    // Already prepared on an earlier use: no box, no worker, and `then` runs before this function
    // returns.
    if (flag == Flag::Set) {
        then(true);
        return;
    }
    // The flag is set only when it was readable and not yet set; failing to set it counts as L2TP
    // being unavailable.
    if (flag == Flag::Unavailable || !l2tp->setIpsecFlag()) {
        note(QStringLiteral("L2TP is not available here"));
        m_deps.messages.InfoBox(localize(connectiontext::kL2tpUnsupported), view.boxParent());
        disconnectClicked();
        then(false);
        return;
    }
    m_deps.messages.InfoBox(localize(connectiontext::kL2tpFirstUse), view.boxParent());
    // The attempt may have ended while the box was open, so it is checked again before the
    // preparation starts.
    if (!current(run)) {
        then(false);
        return;
    }
    note(QStringLiteral("L2TP first use: preparing the machine"));
    view.setLabelRed(ConnectionView::Label::Status, true);
    view.setStatusText(localize(connectiontext::kL2tpPreparing));
    // current(run) is asked when the preparation is over, not now, so a disconnect in the meantime
    // stops the command.
    const Step prepared = waitFor([this, run, then = std::move(then)] { then(current(run)); });
    // The error goes to the log only; whether the command continues depends on the attempt still
    // being current.
    QtConcurrent::run([l2tp] { return l2tp->prepare(); }).then(this, [this, prepared](int error) {
        note(error == 0 ? QStringLiteral("L2TP prepared: kernel support loaded where it can be, "
                                         "the service's working folder made")
                        : QStringLiteral("L2TP preparation failed: error %1 %2")
                              .arg(error)
                              .arg(platform::DialErrorText(error)));
        prepared();
    });
}

// The dial credentials by server kind; for most kinds the back end's authorisation. `then`
// gets them, or nothing when the command ends here.
void ConnectionController::authorise(std::shared_ptr<ConnectRun> run,
                                     std::function<void(std::optional<Credentials>)> then)
{
    const DialPlan& plan = run->plan;
    const LoginState& login = m_deps.state.login;
    const KindCredentials byKind =
        CredentialsForKind(plan.kind, login.UserName, login.UserPassword);
    // These kinds need no back end: the credentials are known at once, reports are suppressed and
    // the phase stays as it is.
    if (byKind.source != KindCredentials::Source::Authorisation) {
        then(Credentials{byKind.userName, byKind.password, true});
        return;
    }

    setPhase(ConnectionPhase::Authorising);
    auto reply = std::make_shared<QString>();
    // Runs when the reply is in. The attempt is checked first, so a late answer to an ended
    // command shows nothing and disconnects nothing.
    const Step arrived = waitFor([this, run, reply, then = std::move(then)] {
        if (!current(run)) {
            then(std::nullopt);
            return;
        }
        // Read afresh from the state, since time has passed since the request was sent.
        const LoginState& login = m_deps.state.login;
        const DialAuthorisation authorisation = ReadIpcheckReply(
            *reply, login.UserName, login.UserPassword, IpcheckConstants::FromBuildConfig());
        using Kind = DialAuthorisation::Kind;
        if (authorisation.kind == Kind::NoAnswer)
            note(QStringLiteral("Authorisation: no answer from the back end"));
        else if (authorisation.kind == Kind::Refused)
            note(QStringLiteral("Authorisation: the back end gave no dial credentials"));
        else
            note(authorisation.reportsSuppressed
                     ? QStringLiteral("Authorisation: dial with the account's own credentials")
                     : QStringLiteral("Authorisation: dial with the line's credentials"));
        if (authorisation.kind == Kind::NoAnswer) {
            // The status text and the end of the command wait for the disconnect, so the text is
            // set after the disconnect's own steps.
            disconnectThen([this, then] {
                m_deps.view.setStatusText(localize(connectiontext::kPoorNetwork));
                then(std::nullopt);
            });
            return;
        }
        if (authorisation.kind == Kind::Refused) {
            m_deps.messages.InfoBox(localize(connectiontext::kLineQueryFailed),
                                    m_deps.view.boxParent());
            disconnectClicked();
            then(std::nullopt);
            return;
        }
        then(Credentials{authorisation.userName, authorisation.password,
                         authorisation.reportsSuppressed});
    });
    // The request names the server as the plan has it, not the resolved address. The reply is
    // stored before the waiting step reads it.
    RequestIpcheck(m_deps.client,
                   IpcheckFields(plan.server, login.UserName, login.UserPassword, login.CheckCode),
                   this, [reply, arrived](const QString& body) {
                       *reply = body;
                       arrived();
                   });
}

// Writes the entry and starts its dial (one step); the monitor's timers take over from there.
void ConnectionController::startDial(const platform::DialEntry& entry, Variant variant)
{
    ConnectionView& view = m_deps.view;
    ConnectionState& c = m_deps.state.connection;
    platform::Dialer& dialer = m_deps.dialer;

    // Checked once more right before the dialer is used, so that closing the program cannot be
    // followed by a new dial.
    if (m_endedForClose)
        return;
    // No handle of an earlier dial may remain if this one fails.
    c.ConnHandle = 0;
    const platform::DialStart started = dialer.dial(entry);
    // The entry itself was not accepted, so the full disconnect resets the window and the state.
    if (started.entryRefused) {
        note(QStringLiteral("The dial entry cannot be written: error %1").arg(started.error));
        m_deps.messages.InfoBox(localize(TroubleshootingAdvice(started.error, entry.device)),
                                view.boxParent());
        disconnectClicked();
        return;
    }
    if (started.error != 0) {
        // Fetched at once, before the clean-up below calls the dialer again.
        const QString errorText = dialer.lastErrorText();
        note(QStringLiteral("The dial did not start: error %1 %2")
                 .arg(started.error)
                 .arg(errorText));
        view.setStatusText(DialNotStartedStatus(language(), started.error, errorText));
        view.unlockConnectControls();
        m_run.reset();
        setPhase(ConnectionPhase::Idle);
        // The handle is 0 here but the entry name is set, so the dialer is still asked to remove
        // the entry.
        hangUpAndDeleteEntry();
        // What this attempt applied goes, so that the next one applies its own.
        undoNetworkChanges();
        // Where the error names what is missing on this machine, say how to mend it.
        if (IsSetupCause(started.error))
            m_deps.messages.InfoBox(localize(TroubleshootingAdvice(started.error, entry.device)),
                                    view.boxParent());
        return;
    }
    c.ConnHandle = started.handle;
    note(QStringLiteral("Dialling %1").arg(entry.serverAddress));
    // The command has done its part; the dial's poll and deadline watch it from here.
    m_run.reset();
    // Entering this phase starts the poll and deadline timers, so the handle must be stored
    // before.
    setPhase(ConnectionPhase::Dialling);
    m_connectedNoticeTimer->start();
    view.setConnectEnabled(false);
    m_traffic->trafficTimer()->start();
    view.setTrafficText(QString());
    c.ConnectStartTime = nowMs();
    // Only a user's connect starts the automatic change; a dial made by an IP change leaves that
    // timer as it is.
    if (variant == Variant::User) {
        if (const std::optional<int> period = AutoChangePeriodMs(m_deps.state.options)) {
            m_autoChangeTimer->setInterval(*period);
            m_autoChangeTimer->start();
        }
    }
}

} // namespace lumvex
