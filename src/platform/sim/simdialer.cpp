#include "platform/sim/simdialer.h"

#include "platform/dialerrors.h"
#include "platform/serveraddress.h"

namespace lumvex::platform {

namespace {

constexpr qint64 kMsPerSecond = 1000;
const QString kTunnelServer = QStringLiteral("10.8.0.1");
const QString kTunnelInterface = QStringLiteral("ppp0");
// Client addresses are 10.8.0.(2 + handle % 250), which run from .2 to .251 and so stay clear of
// the server's .1. Handle 1 gets .3, and handle 250 gets .2.
constexpr quint32 kClientHosts = 250;

} // namespace

SimDialer::SimDialer(SimDialScript script, Clock clock)
    : m_script(std::move(script)), m_clock(std::move(clock))
{
    m_elapsed.start();
    // The default clock captures this, so the object has to stay where it was constructed.
    if (!m_clock)
        m_clock = [this] { return m_elapsed.elapsed(); };
}

int SimDialer::writeEntry(const DialEntry& entry)
{
    if (m_writeError != 0)
        return m_writeError;
    if (entry.name.trimmed().isEmpty())
        return kDialErrorCannotWriteEntry;
    m_entries.insert(entry.name.toLower(), entry);
    return 0;
}

bool SimDialer::entryExists(const QString& name)
{
    return m_entries.contains(name.toLower());
}

QString SimDialer::entryServerAddress(const QString& name)
{
    return m_entries.value(name.toLower()).serverAddress;
}

int SimDialer::deleteEntry(const QString& name)
{
    return m_entries.remove(name.toLower()) > 0 ? 0 : kDialErrorEntryNotFound;
}

DialStart SimDialer::startDial(const QString& entryName)
{
    const auto found = m_entries.constFind(entryName.toLower());
    int error = 0;
    if (m_startError != 0)
        error = m_startError;
    else if (found == m_entries.constEnd())
        error = kDialErrorEntryNotFound;
    else if (activeConnection().handle != 0)
        error = kDialErrorAlreadyDialling;
    else if (CheckedServerIPv4(found->serverAddress.trimmed()).isEmpty())
        error = kDialErrorBadAddress;
    if (error != 0) {
        m_lastError = DialErrorText(error);
        return {error, 0};
    }
    const QString server = found->serverAddress.trimmed();
    const quint32 handle = m_nextHandle++;
    m_dials[handle] = {*found, found->name, server, m_script.outcomeFor(server), m_clock(), -1, -1};
    m_lastError.clear();
    return {0, handle};
}

qint64 SimDialer::connectedSince(const Dial& dial) const
{
    return dial.startedMs + m_script.dialMs;
}

int SimDialer::stateOf(const Dial& dial, qint64 now) const
{
    const qint64 elapsed = now - dial.startedMs;
    const SimDialOutcome& o = dial.outcome;
    const bool connects =
        o.kind == SimDialOutcome::Kind::Connect || o.kind == SimDialOutcome::Kind::Drop;
    // A hang-up outranks the script: even a dial that had already failed reads as disconnected
    // afterwards.
    if (dial.hungUpMs >= 0)
        return kDialStateDisconnected;
    // The error code itself is returned as the state; callers tell it from an ordinary state with
    // IsDialError.
    if (o.kind == SimDialOutcome::Kind::Fail &&
        elapsed >= (o.afterMs >= 0 ? o.afterMs : m_script.dialMs))
        return o.error;
    // With dialMs 1500 and dropAfterMs 60000, a Drop dial is connected from 1500 ms and
    // disconnected from 61500 ms.
    if (connects && elapsed >= m_script.dialMs) {
        if (o.kind == SimDialOutcome::Kind::Drop && elapsed >= m_script.dialMs + o.dropAfterMs)
            return kDialStateDisconnected;
        return kDialStateConnected;
    }
    // Progress through the classic steps over the dial time.
    if (elapsed * 3 < m_script.dialMs || o.kind == SimDialOutcome::Kind::Silent)
        return kDialStateConnectDevice;
    // With dialMs 1500 the steps change at 500 and 1000 ms; multiplying by 3 avoids rounding a
    // third. A Fail dial whose afterMs exceeds dialMs stays at the authenticate step until its
    // error is due.
    return elapsed * 3 < m_script.dialMs * 2 ? kDialStateDeviceConnected : kDialStateAuthenticate;
}

DialStatus SimDialer::dialStatus(quint32 handle)
{
    const auto it = m_dials.find(handle);
    if (it == m_dials.end())
        return {kDialErrorInvalidHandle, kDialStateDisconnected, QStringLiteral("Disconnected")};
    const int state = stateOf(it->second, m_clock());
    QString text = QStringLiteral("Dialling");
    if (state == kDialStateConnected) {
        text = kConnectedText;
    } else if (state == kDialStateDisconnected) {
        text = QStringLiteral("Disconnected");
    } else if (IsDialError(state)) {
        // The failure text reaches lastErrorText() only through this poll, since no other code
        // runs at the moment a dial fails.
        text = DialErrorText(state);
        m_lastError = text;
    }
    return {0, state, text};
}

std::optional<DialEntry> SimDialer::dialledEntry(quint32 handle) const
{
    const auto it = m_dials.find(handle);
    if (it == m_dials.end())
        return std::nullopt;
    return it->second.entry;
}

QString SimDialer::lastErrorText()
{
    return m_lastError;
}

TunnelInfo SimDialer::tunnel(quint32 handle)
{
    const auto it = m_dials.find(handle);
    if (it == m_dials.end())
        return {kDialErrorInvalidHandle, {}, {}, {}};
    if (stateOf(it->second, m_clock()) != kDialStateConnected)
        return {kDialErrorNotConnected, {}, {}, {}};
    const QString client = QStringLiteral("10.8.0.%1").arg(2 + handle % kClientHosts);
    return {0, client, kTunnelServer, kTunnelInterface};
}

TrafficCounters SimDialer::counters(quint32 handle)
{
    const auto it = m_dials.find(handle);
    if (it == m_dials.end())
        return {kDialErrorInvalidHandle, 0, 0};
    const qint64 now = m_clock();
    if (stateOf(it->second, now) != kDialStateConnected)
        return {kDialErrorNotConnected, 0, 0};
    // Counting starts at the later of connection and reset, so a reset made before the link is up
    // has no effect. Connected at 1500, reset at 4000 and asked at 6000 gives 2000 ms: 6144 bytes
    // sent and 49152 received. The casts keep the low 32 bits, so long-running totals wrap.
    const qint64 since = qMax(connectedSince(it->second), it->second.countersResetMs);
    const quint64 ms = quint64(qMax<qint64>(0, now - since));
    return {0, quint32(ms * kSentPerSecond / kMsPerSecond),
            quint32(ms * kReceivedPerSecond / kMsPerSecond)};
}

void SimDialer::resetCounters(quint32 handle)
{
    const auto it = m_dials.find(handle);
    if (it != m_dials.end())
        it->second.countersResetMs = m_clock();
}

int SimDialer::hangUp(quint32 handle, int)
{
    const auto it = m_dials.find(handle);
    // Only the first hang-up sets the time, because dialLog uses it as the moment the dial ended.
    // Unknown handles are ignored and also return 0.
    if (it != m_dials.end() && it->second.hungUpMs < 0)
        it->second.hungUpMs = m_clock();
    return 0;
}

ActiveConnection SimDialer::activeConnection()
{
    const qint64 now = m_clock();
    // At most one dial can match: startDial refuses a new one while another is live, and a failed
    // or disconnected dial does not become live again.
    for (const auto& [handle, dial] : m_dials) {
        const int state = stateOf(dial, now);
        if (state != kDialStateDisconnected && !IsDialError(state))
            return {dial.entryName, handle};
    }
    return {};
}

// pppd-like lines for what the dial went through: up to its hang-up, if it was hung up.
QStringList SimDialer::dialLog(quint32 handle, int from)
{
    const auto it = m_dials.find(handle);
    if (it == m_dials.end())
        return {};
    // Clears the hang-up in a copy and asks for the state at that moment; otherwise stateOf would
    // report only Disconnected. Below, that state therefore means the link dropped by script, and
    // a dial hung up while authenticating gets no address lines.
    Dial reached = it->second;
    const qint64 at = reached.hungUpMs >= 0 ? reached.hungUpMs : m_clock();
    reached.hungUpMs = -1;
    const int state = stateOf(reached, at);
    QStringList lines{QStringLiteral("Using interface ") + kTunnelInterface};
    if (state != kDialStateConnectDevice)
        lines << QStringLiteral("Connect: %1 <--> /dev/pts/0").arg(kTunnelInterface);
    if (state == kDialStateConnected || state == kDialStateDisconnected) {
        lines << QStringLiteral("CHAP authentication succeeded")
              << QStringLiteral("local  IP address 10.8.0.%1").arg(2 + handle % kClientHosts)
              << QStringLiteral("remote IP address ") + kTunnelServer;
    }
    if (state == kDialStateDisconnected)
        lines << QStringLiteral("Modem hangup");
    if (IsDialError(state))
        lines << QStringLiteral("Connection failed: %1").arg(DialErrorText(state));
    if (it->second.hungUpMs >= 0)
        lines << QStringLiteral("Terminating on signal 15");
    // Lines are only added as a dial proceeds, so a caller can pass the number it already has and
    // get the rest. A negative start counts as 0.
    return lines.mid(qMax(from, 0));
}

int SimDialer::prepareL2tp()
{
    return 0;
}

} // namespace lumvex::platform
