/*
 * Answers echo requests from a table or from figures derived from the address text, with one mutex
 * guarding the settings, the request log and the counters. echo() logs the request, picks a
 * behaviour and then waits in waitFor(), which gives the mutex up while it sleeps so that other
 * calls and release() can get in. The outcome is settled before the wait; after it, only a
 * cancellation replaces it.
 */
#include "platform/sim/simicmpecho.h"

#include <QStringList>
#include <algorithm>

namespace lumvex::platform {

namespace {

using namespace std::chrono;

constexpr int kDefaultMinDelayMs = 20;
constexpr int kDefaultDelaySpreadMs = 260;
constexpr quint32 kDefaultLossOneIn = 15;
constexpr int kDefaultJitterMs = 5;
constexpr int kCancelCheckMs = 20;

// 32-bit FNV-1a over the UTF-16 units. The unsigned wrap-around is part of the hash, and there is
// no per-process seed, so an address hashes alike in every run.
quint32 fnv1a(const QString& text)
{
    quint32 hash = 2166136261u;
    for (const QChar c : text) {
        hash ^= c.unicode();
        hash *= 16777619u;
    }
    return hash;
}

// Needs exactly four parts of one to three characters, each from 0 to 255. The first-digit test
// refuses "+1", which toInt() accepts.
bool isIpv4(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || part.isEmpty() || part.size() > 3 || value < 0 || value > 255 ||
            !part.front().isDigit())
            return false;
    }
    return true;
}

} // namespace

SimIcmpEcho::SimIcmpEcho() = default;

SimIcmpEcho::Behaviour SimIcmpEcho::defaultBehaviour(const QString& address)
{
    const quint32 hash = fnv1a(address);
    Behaviour b;
    b.delayMs = kDefaultMinDelayMs + static_cast<int>(hash % kDefaultDelaySpreadMs);
    // Loss comes from the quotient and delay from the remainder, so the two vary separately. Hash
    // 1000 gives 20 + 220 = 240 ms and quotient 3, an answer; hash 4000 gives 120 ms and quotient
    // 15, a loss.
    b.lost = (hash / kDefaultDelaySpreadMs) % kDefaultLossOneIn == 0;
    return b;
}

void SimIcmpEcho::setBehaviour(const QString& host, Behaviour behaviour)
{
    const std::lock_guard lock(m_mutex);
    m_table.insert(host, behaviour);
}

void SimIcmpEcho::setRealTime(bool realTime)
{
    const std::lock_guard lock(m_mutex);
    m_realTime = realTime;
}

void SimIcmpEcho::setUnavailable(const QString& detail)
{
    const std::lock_guard lock(m_mutex);
    m_unavailable = detail;
}

void SimIcmpEcho::hold()
{
    const std::lock_guard lock(m_mutex);
    m_held = true;
}

void SimIcmpEcho::release()
{
    {
        const std::lock_guard lock(m_mutex);
        m_held = false;
    }
    m_changed.notify_all();
}

QList<EchoRequest> SimIcmpEcho::requests() const
{
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

int SimIcmpEcho::inFlight() const
{
    const std::lock_guard lock(m_mutex);
    return m_inFlight;
}

int SimIcmpEcho::peakInFlight() const
{
    const std::lock_guard lock(m_mutex);
    return m_peakInFlight;
}

// The caller must hold the lock; it is released during each sleep and held again on return. While
// held, the deadline is ignored. With ms = 0 and no hold, the first pass returns true unless the
// request is already cancelled.
bool SimIcmpEcho::waitFor(std::unique_lock<std::mutex>& lock, int ms, const EchoRequest& request)
{
    const auto until = steady_clock::now() + milliseconds(ms);
    for (;;) {
        if (request.cancel && request.cancel->load())
            return false;
        const auto now = steady_clock::now();
        if (!m_held && now >= until)
            return true;
        // Setting the cancel flag does not wake the condition variable, so the flag is polled at
        // least every 20 ms.
        auto slice = milliseconds(kCancelCheckMs);
        // The extra millisecond makes up for the cast rounding down: with 0.4 ms left the slice
        // would be 0 and the loop would spin.
        if (!m_held)
            slice = std::min(slice, duration_cast<milliseconds>(until - now) + milliseconds(1));
        m_changed.wait_for(lock, slice);
    }
}

EchoResult SimIcmpEcho::echo(const EchoRequest& request)
{
    std::unique_lock lock(m_mutex);
    EchoRequest logged = request;
    // The log outlasts the call, so it must not keep a pointer to the caller's flag.
    logged.cancel = nullptr;
    m_requests.append(logged);

    EchoResult result;
    if (!m_unavailable.isEmpty()) {
        result.status = EchoResult::Status::Unavailable;
        result.detail = m_unavailable;
        return result;
    }
    const QString host = request.host.trimmed();
    Behaviour behaviour;
    bool jitter = false;
    if (const auto it = m_table.constFind(host); it != m_table.constEnd()) {
        behaviour = *it;
    } else if (isIpv4(host)) {
        behaviour = defaultBehaviour(host);
        jitter = true;
    } else {
        behaviour.resolves = false;
    }
    if (!behaviour.resolves) {
        result.status = EchoResult::Status::Unresolved;
        result.detail = QStringLiteral("cannot resolve %1").arg(host);
        return result;
    }
    // The log already counts this request, so the third one adds 3 ms and the fifth adds 0.
    // Scripted delays stay exact.
    if (jitter)
        behaviour.delayMs += static_cast<int>(m_requests.size() % kDefaultJitterMs);

    // A delay equal to the time-out counts as no answer.
    const bool answered = !behaviour.lost && behaviour.delayMs < request.timeoutMs;
    const int waitMs = answered ? behaviour.delayMs : std::max(0, request.timeoutMs);

    ++m_inFlight;
    m_peakInFlight = std::max(m_peakInFlight, m_inFlight);
    const bool finished = waitFor(lock, m_realTime ? waitMs : 0, request);
    // The mutex is held again here, and cancelled calls are counted out too.
    --m_inFlight;
    if (!finished) {
        result.status = EchoResult::Status::Cancelled;
        result.detail = QStringLiteral("cancelled");
        return result;
    }
    result.status = answered ? EchoResult::Status::Reply : EchoResult::Status::TimedOut;
    // The scripted time is reported even when the call did not really wait; a time-out reports the
    // full time-out.
    result.rtt = milliseconds(waitMs);
    return result;
}

} // namespace lumvex::platform
