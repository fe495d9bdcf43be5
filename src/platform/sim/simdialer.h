#pragma once

#include "platform/dialer.h"
#include "platform/sim/simdialscript.h"

#include <QElapsedTimer>
#include <QHash>
#include <functional>
#include <map>
#include <optional>

namespace lumvex::platform {

// A dialer that dials nothing: each dial follows the script for its server address
// (connect after the dial time by default), with plausible tunnel addresses and counters
// that grow while connected. Its state is worked out from a clock when asked, so tests can
// move time themselves.
class SimDialer final : public Dialer
{
public:
    using Clock = std::function<qint64()>; // milliseconds, never going back

    explicit SimDialer(SimDialScript script = {}, Clock clock = {});

    int writeEntry(const DialEntry& entry) override;
    bool entryExists(const QString& name) override;
    QString entryServerAddress(const QString& name) override;
    int deleteEntry(const QString& name) override;
    DialStart startDial(const QString& entryName) override;
    DialStatus dialStatus(quint32 handle) override;
    QString lastErrorText() override;
    TunnelInfo tunnel(quint32 handle) override;
    // Its tunnels exist in memory only: requests take the machine's own way.
    QString tunnelSourceAddress(quint32) override { return QString(); }
    TrafficCounters counters(quint32 handle) override;
    void resetCounters(quint32 handle) override;
    int hangUp(quint32 handle, int waitMs) override;
    ActiveConnection activeConnection() override;
    QStringList dialLog(quint32 handle, int from) override;
    int prepareL2tp() override;

    // Later writeEntry (startDial) calls fail with this error, 0 for none: a dialer whose
    // network service has gone, or whose dial programs are missing.
    void setWriteError(int error) { m_writeError = error; }
    void setStartError(int error) { m_startError = error; }

    // The entry a dial was started from, as it was then; nothing for an unknown handle.
    std::optional<DialEntry> dialledEntry(quint32 handle) const;

    // Bytes per second a connected tunnel sends and receives.
    static constexpr quint64 kSentPerSecond = 3 * 1024;
    static constexpr quint64 kReceivedPerSecond = 24 * 1024;

private:
    struct Dial
    {
        DialEntry entry;
        QString entryName;
        QString server;
        SimDialOutcome outcome;
        qint64 startedMs = 0;
        qint64 hungUpMs = -1;
        qint64 countersResetMs = -1;
    };

    int stateOf(const Dial& dial, qint64 now) const;
    qint64 connectedSince(const Dial& dial) const;

    SimDialScript m_script;
    Clock m_clock;
    QElapsedTimer m_elapsed;
    QHash<QString, DialEntry> m_entries;
    std::map<quint32, Dial> m_dials;
    quint32 m_nextHandle = 1;
    QString m_lastError;
    int m_writeError = 0;
    int m_startError = 0;
};

} // namespace lumvex::platform
