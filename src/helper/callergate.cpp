/*
 * Holds the rules around a call's work that need no state: whether an argument is too large,
 * whether the owner of applied changes may skip the authorization question, and which error a
 * refused caller gets. Each function works from its parameters alone, so the order of calls is up
 * to the user of these functions.
 */
#include "helper/callergate.h"

#include "platform/service/serviceprotocol.h"

#include <QByteArray>
#include <QMetaMethod>
#include <QMetaObject>
#include <QStringList>

namespace lumvex::helper {

namespace ns = netservice;

namespace {

// Gives a description of the excess, or nothing when the value fits. The limits are inclusive:
// 1024 characters pass, 1025 give "1025 characters". Only strings, byte arrays and string lists
// are measured; a value of another type passes.
std::optional<QString> tooBig(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        if (const qsizetype n = value.toString().size(); n > kMaxArgumentLength)
            return QStringLiteral("%1 characters").arg(n);
        break;
    case QMetaType::QByteArray:
        if (const qsizetype n = value.toByteArray().size(); n > kMaxArgumentLength)
            return QStringLiteral("%1 bytes").arg(n);
        break;
    case QMetaType::QStringList: {
        const QStringList list = value.toStringList();
        // Checked before the entries, so the loop below looks at 32 of them at most.
        if (list.size() > kMaxListLength)
            return QStringLiteral("%1 entries").arg(list.size());
        for (const QString& item : list)
            if (item.size() > kMaxArgumentLength)
                return QStringLiteral("an entry of %1 characters").arg(item.size());
        break;
    }
    default:
        break;
    }
    return std::nullopt;
}

// The name of a method's argument as the service declares it ("argument 3" when unknown).
QString argumentName(const QMetaObject& object, const QString& method, qsizetype index)
{
    const QByteArray name = method.toLatin1();
    // Starts at methodOffset() to leave out methods inherited from QObject and other bases.
    for (int i = object.methodOffset(); i < object.methodCount(); ++i) {
        const QMetaMethod m = object.method(i);
        // The index test passes over an overload with too few parameters. Names are compared
        // without the signature, so the first match in declaration order supplies the name.
        if (m.name() == name && index < m.parameterCount())
            return QString::fromLatin1(m.parameterNames().value(index));
    }
    // The index counts from 0 and the text from 1: index 2 reads "argument 3".
    return QStringLiteral("argument %1").arg(index + 1);
}

} // namespace

std::optional<QString> OversizedArgument(const QMetaObject& object, const QString& method,
                                         const QList<QVariant>& arguments)
{
    // Stops at the first argument that is too large. A 2000-character argument called `name` gives
    // "name: 2000 characters, far more than it can be"; the value itself is not repeated.
    for (qsizetype i = 0; i < arguments.size(); ++i)
        if (const std::optional<QString> size = tooBig(arguments.at(i)))
            return QStringLiteral("%1: %2, far more than it can be")
                .arg(argumentName(object, method, i), *size);
    return std::nullopt;
}

bool OwnerMayWithoutAsking(const QString& method)
{
    // A list of exceptions: a method not named here may be called by the owner without a question.
    // A new method that should always be authorized has to be added.
    return method != ns::kDial && method != ns::kPrepareL2tp && method != ns::kSetL2tpIpsecFlag;
}

QDBusMessage RefusalReply(const QDBusMessage& request, const Decision& decision,
                          const QString& action)
{
    using V = Decision::Verdict;
    // Undecided and OverBudget get errors of their own, so a client can tell a check that was not
    // completed from a real refusal.
    switch (decision.verdict) {
    case V::Undecided:
        return request.createErrorReply(
            ns::kErrorAuthorityUnavailable,
            QStringLiteral("The system's authorization service did not answer (%1); nothing "
                           "was changed.")
                .arg(decision.reason));
    case V::OverBudget:
        return request.createErrorReply(
            ns::kErrorTooManyCalls,
            QStringLiteral("Too many calls wait for their check; this one was not done."));
    // Allowed is listed only to complete the switch; callers are expected to pass decisions that
    // do not allow the call.
    case V::Allowed:
    case V::Refused:
        break;
    }
    // Both values go into one arg() call, so a "%1" inside the reason stays plain text.
    return request.createErrorReply(
        ns::kErrorNotAuthorized,
        (action == ns::kDialAction
             ? QStringLiteral("Not allowed to connect through the network service (%1): %2")
             : QStringLiteral("Not allowed to change the network settings (%1): %2"))
            .arg(action, decision.reason));
}

} // namespace lumvex::helper
