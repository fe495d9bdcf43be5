/*
 * Turns the dialer operations into calls on the network service and keeps the outcome in members
 * that later reads answer from. A started dial fills m_dial with its handle, and the service's
 * signals then update the same record as long as they carry that handle. Most queries check the
 * handle with isDial first, so an old handle reads as invalid instead of showing the newer dial's
 * data. m_entry holds one written entry until startDial, deleteEntry or endDial uses it up, and
 * m_lastError keeps the text of the latest failed start or dial.
 */
#include "platform/service/servicedialer.h"

#include "networkserviceproxy.h"
#include "platform/dialerrors.h"
#include "platform/service/serviceprotocol.h"

namespace lumvex::platform {

namespace ns = netservice;

namespace {

const QString kDisconnectedText = QStringLiteral("Disconnected");
const QString kDiallingText = QStringLiteral("Dialling");

} // namespace

// An error name that maps to no service problem is taken as a refusal of the call itself, so each
// caller passes the number that fits it: dial gives kDialErrorCannotWriteEntry, hangUp gives
// kDialErrorInvalidHandle.
int DialErrorOfServiceError(const QString& errorName, int argumentError)
{
    const std::optional<ServiceProblem> problem = ProblemOfError(errorName);
    if (!problem)
        return argumentError;
    switch (*problem) {
    case ServiceProblem::NotAllowed:
        return kDialErrorNotAllowed;
    case ServiceProblem::Busy:
        return kDialErrorAlreadyDialling;
    case ServiceProblem::NotInstalled:
    case ServiceProblem::NoAnswer:
    case ServiceProblem::Broken:
    case ServiceProblem::NoAuthority:
        break;
    }
    return kDialErrorServiceUnavailable;
}

ServiceDialer::ServiceDialer(ServiceConnection& service, QObject* parent)
    : QObject(parent), m_service(service)
{
    // The proxy takes the signals from the owner of the service's name only.
    NetworkServiceProxy& proxy = service.proxy();
    // These connections last as long as both objects do, not just for one dial; the slots drop
    // news of other handles themselves.
    connect(&proxy, &NetworkServiceProxy::DialStateChanged, this, &ServiceDialer::stateChanged);
    connect(&proxy, &NetworkServiceProxy::DialLogLines, this, &ServiceDialer::logLines);
    connect(&proxy, &NetworkServiceProxy::DialCounters, this, &ServiceDialer::countersPushed);
    connect(&service, &ServiceConnection::serviceGone, this, &ServiceDialer::serviceGone);
}

DialStart ServiceDialer::dial(const DialEntry& entry)
{
    // The written entry is dropped before the call, so it is gone even when the dial fails, and
    // another startDial needs a new writeEntry.
    m_entry.reset();
    int error = 0;
    QString errorText;
    uint handle = 0;
    const QDBusReply<QString> reply = m_service.send([&] {
        return m_service.proxy().Dial(entry.name, entry.serverAddress, uint(entry.device),
                                      entry.userName, entry.password.toUtf8(), uint(entry.security),
                                      error, errorText, handle);
    });
    if (!reply.isValid()) {
        const QDBusError& failure = reply.error();
        const int number = DialErrorOfServiceError(failure.name(), kDialErrorCannotWriteEntry);
        m_lastError = DialErrorText(number);
        // What another window's dial or a broken journal refuses is the start's; anything
        // else (the user, the arguments, no service) stops at the entry.
        const std::optional<ServiceProblem> problem = ProblemOfError(failure.name());
        // An error without a known problem equals neither value and so counts as a refused entry.
        // Broken gives kDialErrorServiceUnavailable with the last field false, while NoAnswer
        // gives the same number with it true.
        const bool atStart = problem == ServiceProblem::Busy || problem == ServiceProblem::Broken;
        return {number, 0, !atStart};
    }
    const std::optional<ns::DialOutcome> outcome = ns::DialOutcomeFromName(reply.value());
    if (!outcome) {
        m_lastError = DialErrorText(kDialErrorServiceUnavailable);
        return {kDialErrorServiceUnavailable, 0, true};
    }
    // Handle 0 means no dial throughout this class, so "started" with handle 0 is a failure as
    // well. An error of 0 is replaced, because returning it would read as success.
    if (*outcome != ns::DialOutcome::Started || handle == 0) {
        const int number = error != 0 ? error : kDialErrorServiceUnavailable;
        m_lastError = errorText.isEmpty() ? DialErrorText(number) : errorText;
        return {number, 0, *outcome == ns::DialOutcome::EntryRefused};
    }
    m_lastError.clear();
    // A fresh record clears the log, counters, base and tunnel of the previous dial. This happens
    // only after a successful start, so a failed one leaves the previous dial readable.
    m_dial = Dial{};
    m_dial.handle = handle;
    m_dial.entryName = entry.name;
    // Stands in until the first DialStateChanged for this handle arrives.
    m_dial.status = {0, kDialStateOpenPort, kDiallingText};
    m_dial.tunnel = {0, {}, {}, {}};
    return {0, handle, false};
}

int ServiceDialer::endDial(quint32 handle, const QString& entryName, int waitMs)
{
    if (m_entry && m_entry->name.compare(entryName, Qt::CaseInsensitive) == 0)
        m_entry.reset();
    // The service forgets the entry with the dial; an entry that never dialled is only here.
    return handle != 0 ? hangUp(handle, waitMs) : 0;
}

int ServiceDialer::writeEntry(const DialEntry& entry)
{
    // There is one slot: a second entry replaces the first, whatever its name.
    m_entry = entry;
    return 0;
}

bool ServiceDialer::entryExists(const QString& name)
{
    return m_entry && m_entry->name.compare(name, Qt::CaseInsensitive) == 0;
}

QString ServiceDialer::entryServerAddress(const QString& name)
{
    return entryExists(name) ? m_entry->serverAddress : QString();
}

int ServiceDialer::deleteEntry(const QString& name)
{
    if (!entryExists(name))
        return kDialErrorEntryNotFound;
    m_entry.reset();
    return 0;
}

DialStart ServiceDialer::startDial(const QString& entryName)
{
    if (!entryExists(entryName)) {
        m_lastError = DialErrorText(kDialErrorEntryNotFound);
        return {kDialErrorEntryNotFound, 0, false};
    }
    // A copy is needed, because dial resets m_entry while it still reads the entry through its
    // reference.
    const DialEntry entry = *m_entry;
    DialStart start = dial(entry);
    // The entry was already accepted by writeEntry, so every failure here is reported as one of
    // the start, though the number may still be kDialErrorCannotWriteEntry.
    start.entryRefused = false;
    return start;
}

DialStatus ServiceDialer::dialStatus(quint32 handle)
{
    if (!isDial(handle))
        return {kDialErrorInvalidHandle, kDialStateDisconnected, kDisconnectedText};
    return m_dial.status;
}

QString ServiceDialer::lastErrorText()
{
    return m_lastError;
}

TunnelInfo ServiceDialer::tunnel(quint32 handle)
{
    if (!isDial(handle))
        return {kDialErrorInvalidHandle, {}, {}, {}};
    return m_dial.tunnel;
}

QStringList ServiceDialer::dialLog(quint32 handle, int from)
{
    // A caller passes the number of lines it already has: with 5 lines in the log, from 3 gives
    // the last two. A negative value reads from the beginning.
    return isDial(handle) ? m_dial.log.mid(qMax(from, 0)) : QStringList();
}

TrafficCounters ServiceDialer::counters(quint32 handle)
{
    if (!isDial(handle))
        return {kDialErrorInvalidHandle, 0, 0};
    // The service's totals are never set back; the base is subtracted on reading. With a base of
    // 2000 sent bytes and a pushed total of 5000, this gives 3000.
    return {m_dial.counters.error, m_dial.counters.sentBytes - m_dial.base.sentBytes,
            m_dial.counters.receivedBytes - m_dial.base.receivedBytes};
}

TrafficCounters ServiceDialer::countersNow(quint32 handle)
{
    if (!isDial(handle))
        return {kDialErrorInvalidHandle, 0, 0};
    uint sent = 0;
    uint received = 0;
    const QDBusReply<int> reply = m_service.send(
        [&] { return m_service.proxy().ReadCounters(uint(handle), sent, received); });
    if (!reply.isValid())
        return counters(handle); // what was last pushed
    // A non-zero answer leaves the last pushed values in place. Either way the result goes through
    // counters(), so the base is subtracted here too.
    if (reply.value() == 0)
        m_dial.counters = {0, sent, received};
    return counters(handle);
}

void ServiceDialer::resetCounters(quint32 handle)
{
    if (isDial(handle))
        m_dial.base = m_dial.counters;
}

int ServiceDialer::hangUp(quint32 handle, int waitMs)
{
    // Brings the wait into the range the service accepts: 60000 becomes 30000, and a negative wait
    // becomes 0.
    const int wait = qBound(0, waitMs, ns::kMaxHangUpWaitMs);
    NetworkServiceProxy& proxy = m_service.proxy();
    // The call must outlast the wait the service was granted, or it would time out while the
    // service is still ending the dial.
    proxy.setTimeout(wait + ServiceConnection::kCallTimeoutMs);
    const QDBusReply<int> reply = m_service.send([&] { return proxy.HangUp(uint(handle), wait); },
                                                 wait + ServiceConnection::kCallTimeoutMs);
    // The proxy is shared with the other calls, so its usual time-out is put back before any
    // return.
    proxy.setTimeout(ServiceConnection::kCallTimeoutMs);
    if (!reply.isValid())
        return DialErrorOfServiceError(reply.error().name(), kDialErrorInvalidHandle);
    // A failed or non-zero answer leaves the cached state alone. On success the handle stays, so
    // the log and counters can still be read, while the cleared name makes activeConnection report
    // none.
    if (isDial(handle) && reply.value() == 0) {
        // The service sends nothing more of it.
        m_dial.status = {0, kDialStateDisconnected, kDisconnectedText};
        m_dial.entryName.clear();
    }
    return reply.value();
}

ActiveConnection ServiceDialer::activeConnection()
{
    // The state field holds either a dial state or, after a failure, an error number, so both
    // kinds of ending have to be excluded.
    const int state = m_dial.status.state;
    if (m_dial.handle == 0 || m_dial.entryName.isEmpty() || state == kDialStateDisconnected ||
        IsDialError(state))
        return {};
    return {m_dial.entryName, m_dial.handle};
}

int ServiceDialer::prepareL2tp()
{
    const QDBusMessage reply = m_service.call(ns::kPrepareL2tp, {}, kPrepareTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return DialErrorOfServiceError(reply.errorName(), kDialErrorServiceUnavailable);
    // Only a reply with exactly one argument is read as the result number.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return kDialErrorServiceUnavailable;
    return reply.arguments().at(0).toInt();
}

void ServiceDialer::stateChanged(uint handle, const QString& outcome, int state,
                                 const QString& text, const QString& clientAddress,
                                 const QString& serverAddress, const QString& interfaceName)
{
    // News with an unknown outcome name is dropped whole, so the status never changes without a
    // phase to go with it.
    if (!isDial(handle) || !ns::DialPhaseFromName(outcome))
        return;
    m_dial.status = {0, state, text};
    const ns::DialPhase phase = *ns::DialPhaseFromName(outcome);
    // Addresses are stored only on connecting, so they can still be read after the dial has ended.
    if (phase == ns::DialPhase::Connected)
        m_dial.tunnel = {0, clientAddress, serverAddress, interfaceName};
    if (phase == ns::DialPhase::Failed)
        m_lastError = text;
    Q_EMIT stateArrived();
}

void ServiceDialer::logLines(uint handle, const QStringList& lines)
{
    if (!isDial(handle))
        return;
    // At the limit the newest lines are dropped, not the oldest, so positions handed to dialLog
    // keep pointing at the same lines.
    m_dial.log += lines;
    if (m_dial.log.size() > kMaxDialLogLines)
        m_dial.log.resize(kMaxDialLogLines);
}

void ServiceDialer::countersPushed(uint handle, uint sentBytes, uint receivedBytes)
{
    if (!isDial(handle))
        return;
    m_dial.counters = {0, sentBytes, receivedBytes};
    Q_EMIT countersArrived();
}

void ServiceDialer::serviceGone()
{
    // Its dial went with it (the next service puts back what it had applied).
    if (m_dial.handle == 0 || m_dial.status.state == kDialStateDisconnected ||
        IsDialError(m_dial.status.state))
        return;
    // The error number goes into the state, as with a failed dial. No signal is emitted here; the
    // next dialStatus shows it.
    m_dial.status = {0, kDialErrorServiceUnavailable, DialErrorText(kDialErrorServiceUnavailable)};
}

} // namespace lumvex::platform
