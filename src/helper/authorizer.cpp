#include "helper/authorizer.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QMap>
#include <QVariantMap>

namespace lumvex::helper {

namespace {

const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
const QString kPolkitName = QStringLiteral("org.freedesktop.PolicyKit1");
const QString kPolkitPath = QStringLiteral("/org/freedesktop/PolicyKit1/Authority");
const QString kPolkitInterface = QStringLiteral("org.freedesktop.PolicyKit1.Authority");
constexpr uint kNoInteraction = 0;

// polkit's Subject: (sa{sv}).
struct PolkitSubject
{
    QString kind;
    QVariantMap details;
};

// The field order and the structure brackets produce the D-Bus signature (sa{sv}) and must match
// the reading operator below; qDBusRegisterMetaType needs both operators.
QDBusArgument& operator<<(QDBusArgument& arg, const PolkitSubject& subject)
{
    arg.beginStructure();
    arg << subject.kind << subject.details;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, PolkitSubject& subject)
{
    arg.beginStructure();
    arg >> subject.kind >> subject.details;
    arg.endStructure();
    return arg;
}

using PolkitDetails = QMap<QString, QString>;

// Covers a name nobody owns or can provide, and a service the bus failed to start. The result
// affects the wording of the reason, as either case is a refusal.
bool noAuthority(const QString& errorName)
{
    return errorName == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
           errorName == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
           errorName.startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn."));
}

QString verdictText(bool allowed, const QString& action)
{
    return (allowed ? QStringLiteral("polkit allows ") : QStringLiteral("polkit refuses ")) +
           action;
}

} // namespace

} // namespace lumvex::helper

// The macro specializes a Qt template and must stand at global scope, hence the namespace closed
// above and reopened below.
Q_DECLARE_METATYPE(lumvex::helper::PolkitSubject)

namespace lumvex::helper {

Authorizer::Authorizer(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus))
{
    qDBusRegisterMetaType<PolkitSubject>();
    qDBusRegisterMetaType<PolkitDetails>();
    // Every connection that leaves the bus, in one match rule (one per caller would run
    // into the bus's limit of match rules under a flood of connections).
    m_bus.connect(kBusService, kBusPath, kBusService, QStringLiteral("NameOwnerChanged"), this,
                  SLOT(nameOwnerChanged(QString, QString, QString)));
    m_bus.connect(kPolkitName, kPolkitPath, kPolkitInterface, QStringLiteral("Changed"), this,
                  SLOT(rulesChanged()));
}

void Authorizer::check(const QString& sender, const QString& action, Done done)
{
    const std::optional<CallerCache::Identity> identity = m_cache.identity(sender);
    if (identity && identity->uid == 0) {
        done({Decision::Verdict::Allowed, 0, identity->pid, QStringLiteral("root")});
        return;
    }
    if (const std::optional<bool> allowed = m_cache.verdict(sender, action)) {
        done({*allowed ? Decision::Verdict::Allowed : Decision::Verdict::Refused,
              identity ? identity->uid : kUnknownUid, identity ? identity->pid : 0,
              verdictText(*allowed, action)});
        return;
    }
    if (!m_cache.mayWait(sender)) {
        done({Decision::Verdict::OverBudget, identity ? identity->uid : kUnknownUid,
              identity ? identity->pid : 0,
              QStringLiteral("too many of its calls wait for their check")});
        return;
    }
    if (!m_cache.wait(sender, action, std::move(done)))
        return; // the check asked for an earlier call answers this one too
    if (identity) {
        askPolkit(sender, action);
    } else if (!m_cache.identityAsked(sender)) {
        m_cache.markIdentityAsked(sender);
        askIdentity(sender);
    }
    // else: the identity's answer asks polkit for every action waiting
}

Decision Authorizer::allowedWithoutAsking(const QString& sender, const QString& reason) const
{
    const std::optional<CallerCache::Identity> identity = m_cache.identity(sender);
    return {Decision::Verdict::Allowed, identity ? identity->uid : kUnknownUid,
            identity ? identity->pid : 0, reason};
}

void Authorizer::askIdentity(const QString& sender)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService,
                                                       QStringLiteral("GetConnectionCredentials"));
    call << sender;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kIdentityTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, sender](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                identityAnswered(sender, w->reply());
            });
}

void Authorizer::identityAnswered(const QString& sender, const QDBusMessage& reply)
{
    if (!m_cache.knows(sender))
        return; // left meanwhile; its calls are answered
    if (reply.type() == QDBusMessage::ErrorMessage) {
        const bool gone =
            reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
        settleAll(sender, gone ? Decision::Verdict::Refused : Decision::Verdict::Undecided,
                  gone ? QStringLiteral("the caller is no longer on the bus")
                       : QStringLiteral("the bus did not say who the caller is (%1)")
                             .arg(reply.errorName()));
        return;
    }
    const QVariantMap credentials =
        qdbus_cast<QVariantMap>(reply.arguments().value(0).value<QDBusArgument>());
    bool ok = false;
    CallerCache::Identity identity;
    identity.uid = credentials.value(QStringLiteral("UnixUserID")).toUInt(&ok);
    identity.pid = credentials.value(QStringLiteral("ProcessID")).toUInt();
    if (!ok) {
        settleAll(sender, Decision::Verdict::Undecided,
                  QStringLiteral("the bus did not give the caller's user"));
        return;
    }
    m_cache.setIdentity(sender, identity);
    if (identity.uid == 0) {
        settleAll(sender, Decision::Verdict::Allowed, QStringLiteral("root"));
        return;
    }
    for (const QString& action : m_cache.waitingActions(sender))
        askPolkit(sender, action);
}

void Authorizer::askPolkit(const QString& sender, const QString& action)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kPolkitName, kPolkitPath, kPolkitInterface,
                                                       QStringLiteral("CheckAuthorization"));
    const PolkitSubject subject{QStringLiteral("system-bus-name"),
                                {{QStringLiteral("name"), sender}}};
    call << QVariant::fromValue(subject) << action << QVariant::fromValue(PolkitDetails())
         << kNoInteraction << QString();
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kPolkitTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, sender, action, generation = m_cache.generation()](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                polkitAnswered(sender, action, generation, w->reply());
            });
}

void Authorizer::polkitAnswered(const QString& sender, const QString& action, quint64 generation,
                                const QDBusMessage& reply)
{
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // No authority on a bus that never had one: nobody but root. One that was there
        // and is gone, stopped or slow did not answer.
        if (noAuthority(reply.errorName()) && !m_polkitSeen)
            settle(sender, action, Decision::Verdict::Refused,
                   QStringLiteral("no polkit authority on the bus; only root may"));
        else
            settle(sender, action, Decision::Verdict::Undecided,
                   QStringLiteral("polkit did not answer (%1)").arg(reply.errorName()));
        return;
    }
    m_polkitSeen = true;
    bool authorized = false;
    bool challenge = false;
    PolkitDetails details;
    if (!reply.arguments().isEmpty()) {
        const QDBusArgument result = reply.arguments().first().value<QDBusArgument>();
        result.beginStructure();
        result >> authorized >> challenge >> details;
        result.endStructure();
    }
    // An answer under rules that changed since it was asked serves the calls that waited
    // for it, and is not kept.
    if (generation == m_cache.generation())
        m_cache.setVerdict(sender, action, authorized);
    settle(sender, action, authorized ? Decision::Verdict::Allowed : Decision::Verdict::Refused,
           authorized  ? verdictText(true, action)
           : challenge ? QStringLiteral("polkit wants authentication for ") + action
                       : verdictText(false, action));
}

void Authorizer::settle(const QString& sender, const QString& action, Decision::Verdict verdict,
                        const QString& reason)
{
    const std::optional<CallerCache::Identity> identity = m_cache.identity(sender);
    const Decision decision{verdict, identity ? identity->uid : kUnknownUid,
                            identity ? identity->pid : 0, reason};
    for (const Done& done : m_cache.take(sender, action))
        done(decision);
}

void Authorizer::settleAll(const QString& sender, Decision::Verdict verdict, const QString& reason)
{
    const std::optional<CallerCache::Identity> identity = m_cache.identity(sender);
    const Decision decision{verdict, identity ? identity->uid : kUnknownUid,
                            identity ? identity->pid : 0, reason};
    QList<Done> calls;
    if (verdict == Decision::Verdict::Allowed) {
        for (const QString& action : m_cache.waitingActions(sender))
            calls += m_cache.take(sender, action);
    } else {
        // Without an identity nothing is kept: its next call asks again.
        calls = m_cache.forget(sender);
    }
    for (const Done& done : calls)
        done(decision);
}

void Authorizer::nameOwnerChanged(const QString& name, const QString& oldOwner,
                                  const QString& newOwner)
{
    if (name == kPolkitName && !(oldOwner.isEmpty() && newOwner.isEmpty()))
        m_polkitSeen = true;
    if (!newOwner.isEmpty() || !name.startsWith(QLatin1Char(':')) || !m_cache.knows(name))
        return;
    const QList<Done> calls = m_cache.forget(name);
    const Decision gone{Decision::Verdict::Refused, kUnknownUid, 0,
                        QStringLiteral("the caller left the bus")};
    for (const Done& done : calls)
        done(gone);
}

void Authorizer::rulesChanged()
{
    m_cache.forgetVerdicts();
}

} // namespace lumvex::helper
