#pragma once

#include "helper/callercache.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

class QDBusMessage;

namespace lumvex::helper {

// Who may ask the service for what. The caller is known by its unique name on the bus;
// its user and process come from the bus (GetConnectionCredentials), never from the
// message.
//
// - root (uid 0) may always;
// - anyone else is decided by polkit (CheckAuthorization with a system-bus-name subject,
//   no interaction: the window waits for the answer);
// - where polkit does not answer (gone, stopped, too slow), nobody but root is allowed,
//   and the decision says so (Undecided) rather than "not allowed"; on a bus that never
//   had a polkit authority, the others are refused.
//
// Nothing here waits: the bus and polkit are asked with asynchronous calls and `done`
// runs when they answered. Answers are kept per caller (see CallerCache) until it leaves
// the bus (NameOwnerChanged) or polkit says its rules changed (its Changed signal).
class Authorizer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Authorizer)

public:
    static constexpr int kPolkitTimeoutMs = 4000;
    static constexpr int kIdentityTimeoutMs = 3000;
    using Decision = helper::Decision;
    using Done = CallerCache::Done;

    explicit Authorizer(QDBusConnection bus, QObject* parent = nullptr);

    // Decides whether `sender` may perform `action`; `done` runs once with the decision,
    // at once or when the bus and polkit have answered.
    void check(const QString& sender, const QString& action, Done done);
    // An allowed decision taken without asking (for `reason`), with what is known of the
    // caller for the log.
    Decision allowedWithoutAsking(const QString& sender, const QString& reason) const;

private Q_SLOTS:
    void nameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);
    void rulesChanged();

private:
    void askIdentity(const QString& sender);
    void identityAnswered(const QString& sender, const QDBusMessage& reply);
    void askPolkit(const QString& sender, const QString& action);
    void polkitAnswered(const QString& sender, const QString& action, quint64 generation,
                        const QDBusMessage& reply);
    void settle(const QString& sender, const QString& action, Decision::Verdict verdict,
                const QString& reason);
    void settleAll(const QString& sender, Decision::Verdict verdict, const QString& reason);

    QDBusConnection m_bus;
    CallerCache m_cache;
    bool m_polkitSeen = false; // polkit answered or its name had an owner since the start
};

} // namespace lumvex::helper
