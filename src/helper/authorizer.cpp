/*
 * Decides whether a bus caller may perform an action and hands the Decision to a callback. The bus
 * supplies the caller's uid and pid; uid 0 is allowed at once, and any other caller is put to
 * polkit in an asynchronous call. A Decision starts out as not allowed, so a failed lookup, an
 * error reply or an empty reply ends in refusal. The callback may run before check() returns, so
 * the caller must have its own state ready by then.
 */
#include "helper/authorizer.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMap>
#include <QVariantMap>

namespace lumvex::helper {

namespace {

const QString kPolkitName = QStringLiteral("org.freedesktop.PolicyKit1");
const QString kPolkitPath = QStringLiteral("/org/freedesktop/PolicyKit1/Authority");
const QString kPolkitInterface = QStringLiteral("org.freedesktop.PolicyKit1.Authority");
// Without the interaction flag polkit does not ask the user for a password; it answers that a
// challenge would be needed.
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
}

void Authorizer::check(const QString& sender, const QString& action, Done done)
{
    Decision decision;
    const QDBusReply<uint> uid = m_bus.interface()->serviceUid(sender);
    const QDBusReply<uint> pid = m_bus.interface()->servicePid(sender);
    if (!uid.isValid()) {
        decision.reason = QStringLiteral("the caller is no longer on the bus");
        done(decision);
        return;
    }
    decision.uid = uid.value();
    // The pid is informative, so a failed lookup gives 0 and does not stop the check, unlike a
    // missing uid.
    decision.pid = pid.isValid() ? pid.value() : 0;
    if (decision.uid == 0) {
        decision.allowed = true;
        decision.reason = QStringLiteral("root");
        done(decision);
        return;
    }

    QDBusMessage call = QDBusMessage::createMethodCall(kPolkitName, kPolkitPath, kPolkitInterface,
                                                       QStringLiteral("CheckAuthorization"));
    // Naming the bus connection as subject lets polkit find the process behind it through the bus,
    // with no pid that could meanwhile be reused.
    const PolkitSubject subject{QStringLiteral("system-bus-name"),
                                {{QStringLiteral("name"), sender}}};
    call << QVariant::fromValue(subject) << action << QVariant::fromValue(PolkitDetails())
         << kNoInteraction << QString();
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kPolkitTimeoutMs), this);
    // The lambda carries its own copy of the decision with uid and pid filled in. With this as
    // context and as the watcher's parent, destroying the Authorizer drops pending checks without
    // calling done.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [decision, action, done = std::move(done)](QDBusPendingCallWatcher* w) mutable {
                w->deleteLater();
                const QDBusMessage reply = w->reply();
                // A timeout after kPolkitTimeoutMs also arrives here, as an error message.
                if (reply.type() == QDBusMessage::ErrorMessage) {
                    decision.reason =
                        noAuthority(reply.errorName())
                            ? QStringLiteral("no polkit authority; only root may")
                            : QStringLiteral("polkit did not answer (%1)").arg(reply.errorName());
                    done(decision);
                    return;
                }
                bool authorized = false;
                bool challenge = false;
                PolkitDetails details;
                if (!reply.arguments().isEmpty()) {
                    // Must be const: on a non-const QDBusArgument beginStructure() picks the
                    // writing overload.
                    const QDBusArgument result = reply.arguments().first().value<QDBusArgument>();
                    result.beginStructure();
                    result >> authorized >> challenge >> details;
                    result.endStructure();
                }
                decision.allowed = authorized;
                decision.reason = authorized ? QStringLiteral("polkit allows ") + action
                                  : challenge
                                      ? QStringLiteral("polkit wants authentication for ") + action
                                      : QStringLiteral("polkit refuses ") + action;
                done(decision);
            });
}

} // namespace lumvex::helper
