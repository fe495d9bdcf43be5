#pragma once

#include "platform/icmpecho.h"

#include <QHash>
#include <QList>
#include <QString>
#include <condition_variable>
#include <mutex>

namespace lumvex::platform {

// Echo without a network: each address answers after its own delay or not at all.
//
// Addresses come from a table; an address that is not in it gets a plausible delay
// (20 to 279 ms) and, for about one address in fifteen, no answer, both derived from
// the address text so every run shows the same picture. Host names resolve only when the
// table knows them. In real time (the demo) a call waits as long as the delay or the
// time-out; otherwise it returns at once with the scripted figure.
class SimIcmpEcho final : public IcmpEcho
{
public:
    struct Behaviour
    {
        int delayMs = 0;
        bool lost = false;
        bool resolves = true; // false: the name cannot be resolved
    };

    SimIcmpEcho();

    EchoResult echo(const EchoRequest& request) override;

    // Behaviour of one address or host name from now on.
    void setBehaviour(const QString& host, Behaviour behaviour);
    // Behaviour of an address that the table does not hold.
    static Behaviour defaultBehaviour(const QString& address);

    // Wait the simulated time (true) or answer at once (false, the default).
    void setRealTime(bool realTime);
    // Every call reports Unavailable with this detail while it is not empty.
    void setUnavailable(const QString& detail);
    // While held, calls wait (after the request was "sent") until release or cancel.
    void hold();
    void release();

    // Requests received so far, in the order they arrived.
    QList<EchoRequest> requests() const;
    // Calls currently inside echo().
    int inFlight() const;
    // The largest number of calls that were inside echo() at the same time.
    int peakInFlight() const;

private:
    // Waits until the time passed or the request's cancel flag; false when cancelled.
    bool waitFor(std::unique_lock<std::mutex>& lock, int ms, const EchoRequest& request);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QHash<QString, Behaviour> m_table;
    QList<EchoRequest> m_requests;
    QString m_unavailable;
    bool m_realTime = false;
    bool m_held = false;
    int m_inFlight = 0;
    int m_peakInFlight = 0;
};

} // namespace lumvex::platform
