/*
 * Keeps, for each caller, its identity, its verdicts per action and the callbacks waiting for a
 * verdict. An asker checks mayWait(), queues with wait() and starts a check only when that returns
 * true; when the answer comes, take() hands back all the callbacks it settles. The cache never
 * runs a callback itself, it only returns them.
 */
#include "helper/callercache.h"

namespace lumvex::helper {

// An unknown caller may always wait. With 63 calls waiting one more fits, with 64 none does. The
// count spans all actions, and wait() does not test it, so ask here first.
bool CallerCache::mayWait(const QString& caller) const
{
    const auto it = m_callers.constFind(caller);
    return it == m_callers.cend() || it->waitingCount < kMaxWaiting;
}

bool CallerCache::wait(const QString& caller, const QString& action, Done done)
{
    Caller& c = m_callers[caller];
    QList<Done>& calls = c.waiting[action];
    calls.append(std::move(done));
    // Must stay equal to the total length of the lists in `waiting`, as take() subtracts what it
    // removes.
    ++c.waitingCount;
    // Two calls for one action give true, then false. After take() the list is gone, so the next
    // call gives true again and a new check is asked.
    return calls.size() == 1;
}

QList<CallerCache::Done> CallerCache::take(const QString& caller, const QString& action)
{
    const auto it = m_callers.find(caller);
    if (it == m_callers.end())
        return {};
    // Removes the key as well, so waitingActions() does not list an action that nobody waits for.
    // An action without waiting calls yields an empty list and leaves the count as it was.
    QList<Done> calls = it->waiting.take(action);
    it->waitingCount -= int(calls.size());
    return calls;
}

QStringList CallerCache::waitingActions(const QString& caller) const
{
    const auto it = m_callers.constFind(caller);
    return it == m_callers.cend() ? QStringList() : it->waiting.keys();
}

std::optional<CallerCache::Identity> CallerCache::identity(const QString& caller) const
{
    const auto it = m_callers.constFind(caller);
    return it == m_callers.cend() ? std::nullopt : it->identity;
}

// Creates the entry when the caller is unknown, unlike setVerdict(). Use knows() first where an
// answer may arrive after forget().
void CallerCache::setIdentity(const QString& caller, Identity identity)
{
    m_callers[caller].identity = identity;
}

bool CallerCache::identityAsked(const QString& caller) const
{
    const auto it = m_callers.constFind(caller);
    return it != m_callers.cend() && it->identityAsked;
}

void CallerCache::markIdentityAsked(const QString& caller)
{
    m_callers[caller].identityAsked = true;
}

// No value means not yet asked or forgotten, which differs from a stored false, a refusal.
std::optional<bool> CallerCache::verdict(const QString& caller, const QString& action) const
{
    const auto it = m_callers.constFind(caller);
    if (it == m_callers.cend())
        return std::nullopt;
    const auto v = it->verdicts.constFind(action);
    return v == it->verdicts.cend() ? std::nullopt : std::optional<bool>(*v);
}

void CallerCache::setVerdict(const QString& caller, const QString& action, bool allowed)
{
    // Looks up without inserting, so a verdict that arrives after the caller was forgotten does
    // not bring its entry back.
    const auto it = m_callers.find(caller);
    if (it != m_callers.end())
        it->verdicts.insert(action, allowed);
}

void CallerCache::forgetVerdicts()
{
    // setVerdict() does not look at the generation: whoever asks must note it beforehand and
    // compare it when the answer comes. Waiting calls are left in place.
    ++m_generation;
    for (Caller& c : m_callers)
        c.verdicts.clear();
}

QList<CallerCache::Done> CallerCache::forget(const QString& caller)
{
    QList<Done> calls;
    const auto it = m_callers.find(caller);
    if (it == m_callers.end())
        return calls;
    // The callbacks are copied out before the entry that owns them is erased.
    for (QList<Done>& waiting : it->waiting)
        calls += waiting;
    m_callers.erase(it);
    return calls;
}

} // namespace lumvex::helper
