#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace lumvex::helper {

inline constexpr uint kUnknownUid = 0xFFFFFFFFu;

// How a caller's call was decided, for the reply and the log.
struct Decision
{
    enum class Verdict {
        Allowed,
        Refused,
        Undecided,  // the authority (or the bus) did not answer
        OverBudget, // the caller has too many calls waiting
    };
    Verdict verdict = Verdict::Refused;
    uint uid = kUnknownUid;
    uint pid = 0;
    QString reason;

    bool allowed() const { return verdict == Verdict::Allowed; }
};

// What the service knows about each caller on the bus, by its unique name: who it is
// (user and process, as the bus said), the authority's verdict per action, and the calls
// that wait for a verdict still being asked. Bookkeeping only: the Authorizer does the
// asking and tells when a caller left or the authority's rules changed.
//
// Budget: a caller has at most kMaxWaiting calls waiting for verdicts; while one is being
// asked for an action, further calls for it wait for the same answer, so a caller costs
// one identity query and one check per action for as long as it is connected.
class CallerCache final
{
public:
    static constexpr int kMaxWaiting = 64;

    using Done = std::function<void(const Decision&)>;
    struct Identity
    {
        uint uid = kUnknownUid;
        uint pid = 0;
    };

    // Whether another call of `caller` may wait: false when its budget is spent.
    bool mayWait(const QString& caller) const;
    // Adds a waiting call; true when it is the first for `action` (its check is to be asked).
    bool wait(const QString& caller, const QString& action, Done done);
    // The calls that wait for `action`, taken from the cache.
    QList<Done> take(const QString& caller, const QString& action);
    // Actions some call of `caller` waits for.
    QStringList waitingActions(const QString& caller) const;

    std::optional<Identity> identity(const QString& caller) const;
    void setIdentity(const QString& caller, Identity identity);
    // Whether the caller's identity has been asked for already.
    bool identityAsked(const QString& caller) const;
    void markIdentityAsked(const QString& caller);

    std::optional<bool> verdict(const QString& caller, const QString& action) const;
    void setVerdict(const QString& caller, const QString& action, bool allowed);
    // The authority's rules changed: its verdicts go, identities stay. Checks asked before
    // answer under the old rules; generation() tells them apart.
    void forgetVerdicts();
    quint64 generation() const { return m_generation; }

    // The caller left the bus (or the bus would not say who it is): everything about it
    // goes. Returns the calls that waited, to be answered.
    QList<Done> forget(const QString& caller);
    bool knows(const QString& caller) const { return m_callers.contains(caller); }

private:
    struct Caller
    {
        std::optional<Identity> identity;
        bool identityAsked = false;
        QHash<QString, bool> verdicts;
        QHash<QString, QList<Done>> waiting;
        int waitingCount = 0;
    };

    QHash<QString, Caller> m_callers;
    quint64 m_generation = 0;
};

} // namespace lumvex::helper
