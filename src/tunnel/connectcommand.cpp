// The connect command: from the chosen line to a started dial.
#include "backend/digests.h"
#include "backend/ipcheckreply.h"
#include "catalogue/linecatalogue.h"
#include "netconfig/cachecleaning.h"
#include "netconfig/netconfig.h"
#include "platform/dialer.h"
#include "platform/dialerrors.h"
#include "platform/l2tpreadiness.h"
#include "platform/machinefacts.h"
#include "platform/serveraddress.h"
#include "tunnel/connectioncontroller.h"
#include "tunnel/connectionlog.h"
#include "tunnel/connectiontexts.h"
#include "tunnel/connectionview.h"
#include "tunnel/dialsettings.h"
#include "tunnel/monitorrules.h"
#include "tunnel/pumpwait.h"

#include <QTimer>

namespace lumvex {

namespace {

const QString kOn = QStringLiteral("2");

QString DeviceName(platform::DeviceKind kind)
{
    return kind == platform::DeviceKind::Pptp ? QStringLiteral("PPTP") : QStringLiteral("L2TP");
}

} // namespace

struct ConnectionController::Credentials
{
    QString userName;
    QString password;
    bool reportsSuppressed = true;
};

void ConnectionController::connectClicked()
{
    Q_EMIT userConnectStarted();
    runConnect(Variant::User);
}

void ConnectionController::ipChangeConnect()
{
    runConnect(Variant::IpChange);
}

void ConnectionController::runConnect(Variant variant)
{
    using Label = ConnectionView::Label;
    ConnectionView& view = m_deps.view;
    AppState& state = m_deps.state;
    ConnectionState& c = state.connection;
    const bool user = variant == Variant::User;

    if (m_endedForClose)
        return;
    if (m_deps.saveOptions && !m_deps.saveOptions())
        return;
    if (user && state.options.ClearOnChangeMode == kOn) {
        view.setLabelRed(Label::Status, true);
        view.setStatusText(localize(connectiontext::kClearingBrowser));
        if (m_deps.browserTraces && !ClearBrowserTraces(*m_deps.browserTraces))
            return;
    }
    c.CurrentLineRow = ChosenLineRow(view);
    const QString lineName = view.lineSelectorText();
    if (lineName.trimmed().isEmpty()) {
        view.focusLineSelector();
        return;
    }
    if (user && state.login.AccountExpired == kOn) {
        m_deps.messages.InfoBox(connectiontext::kAccountExpired, view.boxParent());
        disconnectClicked();
        return;
    }

    if (m_deps.log) {
        m_deps.log->addSecret(state.login.UserPassword);
        m_deps.log->beginDial(lineName + QStringLiteral(" (") + view.selectedArea() +
                              QLatin1Char(')'));
    }
    m_notedDialState = -1;
    m_notedDialText.clear();
    m_notedDialLogLines = 0;
    view.lockConnectControls();
    m_dropNoticeRepeats = false;
    const quint64 attempt = ++m_attempt;
    setPhase(ConnectionPhase::Connecting);
    c.VpnConnected = false;
    hangUpAndDeleteEntry();

    const QString entry = m_deps.catalogue.readEntry(view.selectedArea(), lineName);
    if (entry.isEmpty()) {
        // The window stays locked; the disconnect button is the way back. Nothing waits
        // any more.
        note(QStringLiteral("The line has no entry in the line list"));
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

    note(QStringLiteral("Server %1, server kind %2").arg(plan->server, plan->kind));
    // The server's address, looked up once here: the lock's host route and the dial both
    // take it, so a name with several addresses cannot route one and dial another.
    const QString serverIPv4 = resolveServer(plan->server);
    if (attempt != m_attempt)
        return;
    if (serverIPv4.isEmpty())
        note(QStringLiteral("The server %1 has no IPv4 address").arg(plan->server));
    else if (serverIPv4 != plan->server)
        note(QStringLiteral("Server %1 is %2").arg(plan->server, serverIPv4));
    if (m_deps.network) {
        const NetworkFlags before = state.network;
        m_deps.network->ApplyBypassRoute(view.routeTypeIndex());
        m_deps.network->ApplyLocalLock(state.options.LocalLockMode, serverIPv4);
        noteNetworkChanges(before);
    }
    view.setStatusPanelText(localize(connectiontext::kConnectingPanel));
    view.setStatusText(localize(connectiontext::kConnectingStatus));
    view.setLineText(LineStatus(language(), lineName));
    m_dialledLine = lineName;

    if (NeedsL2tpReadiness(view.l2tpModeChosen(), plan->proto) && !readyForL2tp(attempt))
        return;

    const DeviceChoice device = ChooseDevice(language(), view.pptpModeChosen(), plan->proto);
    state.login.CheckCode = ComputeCheckCode(state.login.CheckKeyA, state.login.CheckKeyB);
    platform::DialEntry dialEntry;
    dialEntry.device = device.kind;
    // A name that did not resolve goes as it is: the dialer refuses it (no lookup there).
    dialEntry.serverAddress = serverIPv4.isEmpty() ? plan->server : serverIPv4;
    c.ServerAddress = plan->server;

    const std::optional<Credentials> credentials = credentialsFor(*plan, attempt);
    if (!credentials)
        return;
    dialEntry.userName = credentials->userName;
    dialEntry.password = credentials->password;
    c.ReportsSuppressed = credentials->reportsSuppressed;
    if (m_deps.log)
        m_deps.log->addSecret(credentials->password);
    note(QStringLiteral("%1, user name %2").arg(DeviceName(device.kind), credentials->userName));

    const QDateTime now = m_deps.clock();
    c.EntryName = EntryNameAt(now);
    c.ConnectionId = ConnectionIdAt(now, m_deps.random);
    dialEntry.name = c.EntryName;
    dialEntry.security = SecurityPresetFor(view.strongEncryptionChosen(), device.kind);
    startDial(dialEntry, variant);
}

// The dotted IPv4 address of the server (a name looked up through the machine's host
// lookup, events dispatched meanwhile); empty when it has none.
QString ConnectionController::resolveServer(const QString& server)
{
    const QString dotted = platform::CheckedServerIPv4(server.trimmed());
    if (!dotted.isEmpty() || !m_deps.facts || server.trimmed().isEmpty())
        return dotted;
    platform::MachineFacts& facts = *m_deps.facts;
    const QString name = server.trimmed();
    QString found;
    RunWhilePumping([&facts, &name, &found] {
        found = facts.ResolveIPv4(name).value_or(QString());
        return 0;
    });
    return platform::CheckedServerIPv4(found);
}

// L2TP readiness: the first-use flag, and on first use the preparation. False when the
// command ends here.
bool ConnectionController::readyForL2tp(quint64 attempt)
{
    using Flag = platform::L2tpReadiness::IpsecFlag;
    ConnectionView& view = m_deps.view;
    platform::L2tpReadiness& l2tp = m_deps.l2tp;
    const Flag flag = l2tp.ipsecFlag();
    if (flag == Flag::Set)
        return true;
    if (flag == Flag::Unavailable || !l2tp.setIpsecFlag()) {
        note(QStringLiteral("L2TP is not available here"));
        m_deps.messages.InfoBox(localize(connectiontext::kL2tpUnsupported), view.boxParent());
        disconnectClicked();
        return false;
    }
    m_deps.messages.InfoBox(localize(connectiontext::kL2tpFirstUse), view.boxParent());
    if (attempt != m_attempt)
        return false;
    note(QStringLiteral("L2TP first use: preparing the machine"));
    view.setLabelRed(ConnectionView::Label::Status, true);
    view.setStatusText(localize(connectiontext::kL2tpPreparing));
    const int prepared = RunWhilePumping([&l2tp] { return l2tp.prepare(); });
    if (attempt != m_attempt)
        return false;
    note(prepared == 0 ? QStringLiteral("L2TP prepared: kernel support loaded where it can be, "
                                        "the service's working folder made")
                       : QStringLiteral("L2TP preparation failed: error %1 %2")
                             .arg(prepared)
                             .arg(platform::DialErrorText(prepared)));
    return true;
}

// The dial credentials by server kind; for most kinds the back end's authorisation.
// Nothing when the command ends here.
auto ConnectionController::credentialsFor(const DialPlan& plan, quint64 attempt)
    -> std::optional<Credentials>
{
    const LoginState& login = m_deps.state.login;
    const KindCredentials byKind =
        CredentialsForKind(plan.kind, login.UserName, login.UserPassword);
    if (byKind.source != KindCredentials::Source::Authorisation)
        return Credentials{byKind.userName, byKind.password, true};

    const QString reply =
        RequestIpcheck(m_deps.client, IpcheckFields(plan.server, login.UserName, login.UserPassword,
                                                    login.CheckCode));
    DispatchPendingEvents();
    if (attempt != m_attempt)
        return std::nullopt;
    const DialAuthorisation authorisation = ReadIpcheckReply(
        reply, login.UserName, login.UserPassword, IpcheckConstants::FromBuildConfig());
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
        disconnectClicked();
        m_deps.view.setStatusText(localize(connectiontext::kPoorNetwork));
        return std::nullopt;
    }
    if (authorisation.kind == Kind::Refused) {
        m_deps.messages.InfoBox(localize(connectiontext::kLineQueryFailed),
                                m_deps.view.boxParent());
        disconnectClicked();
        return std::nullopt;
    }
    return Credentials{authorisation.userName, authorisation.password,
                       authorisation.reportsSuppressed};
}

// Writes the entry and starts the dial; the monitor's timers take over from there.
void ConnectionController::startDial(const platform::DialEntry& entry, Variant variant)
{
    ConnectionView& view = m_deps.view;
    ConnectionState& c = m_deps.state.connection;
    platform::Dialer& dialer = m_deps.dialer;

    if (m_endedForClose)
        return;
    if (const int error = dialer.writeEntry(entry); error != 0) {
        note(QStringLiteral("The dial entry cannot be written: error %1").arg(error));
        m_deps.messages.InfoBox(localize(TroubleshootingAdvice(error, entry.device)),
                                view.boxParent());
        disconnectClicked();
        return;
    }
    c.ConnHandle = 0;
    const platform::DialStart started = dialer.startDial(entry.name);
    if (started.error != 0) {
        const QString errorText = dialer.lastErrorText();
        note(QStringLiteral("The dial did not start: error %1 %2")
                 .arg(started.error)
                 .arg(errorText));
        view.setStatusText(DialNotStartedStatus(language(), started.error, errorText));
        view.unlockConnectControls();
        stopRunningReports();
        c.VpnConnected = false;
        hangUpAndDeleteEntry();
        // What this attempt applied goes, so that the next one applies its own.
        undoNetworkChanges();
        setPhase(ConnectionPhase::Idle);
        // Where the error names what is missing on this machine, say how to mend it.
        if (IsSetupCause(started.error))
            m_deps.messages.InfoBox(localize(TroubleshootingAdvice(started.error, entry.device)),
                                    view.boxParent());
        return;
    }
    c.ConnHandle = started.handle;
    note(QStringLiteral("Dialling %1").arg(entry.serverAddress));
    m_dialPollTimer->start();
    m_connectedNoticeTimer->start();
    view.setConnectEnabled(false);
    m_traffic->trafficTimer()->start();
    m_dialDeadlineTimer->start();
    view.setTrafficText(QString());
    c.ConnectStartTime = nowMs();
    if (variant == Variant::User) {
        if (const std::optional<int> period = AutoChangePeriodMs(m_deps.state.options)) {
            m_autoChangeTimer->setInterval(*period);
            m_autoChangeTimer->start();
        }
    }
}

} // namespace lumvex
