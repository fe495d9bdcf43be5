#include "platform/service/servicedialer.h"

#include "platform/dialerrors.h"
#include "platform/service/serviceprotocol.h"

namespace lumvex::platform {

namespace ns = netservice;

int DialErrorOfServiceError(const QString& errorName, int argumentError)
{
    const std::optional<ServiceProblem> problem = ProblemOfError(errorName);
    if (!problem)
        return argumentError;
    switch (*problem) {
    case ServiceProblem::NotAllowed:
        return kDialErrorNotAllowed;
    case ServiceProblem::Busy:
        return kDialErrorAlreadyDialling;
    case ServiceProblem::NotInstalled:
    case ServiceProblem::NoAnswer:
    case ServiceProblem::Broken:
    case ServiceProblem::NoAuthority:
        break;
    }
    return kDialErrorServiceUnavailable;
}

ServiceDialer::ServiceDialer(ServiceConnection& service) : m_service(service) {}

ServiceDialer::Reply ServiceDialer::call(const QString& method, const QList<QVariant>& arguments,
                                         qsizetype expected, int argumentError, int timeoutMs)
{
    const QDBusMessage reply = m_service.call(method, arguments, timeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return {{}, DialErrorOfServiceError(reply.errorName(), argumentError)};
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != expected)
        return {{}, kDialErrorServiceUnavailable};
    return {reply.arguments(), 0};
}

int ServiceDialer::writeEntry(const DialEntry& entry)
{
    const Reply r = call(ns::kWriteDialEntry,
                         {entry.name, entry.serverAddress, uint(entry.device), entry.userName,
                          entry.password.toUtf8(), uint(entry.security)},
                         1, kDialErrorCannotWriteEntry);
    return r.error != 0 ? r.error : r.arguments.at(0).toInt();
}

bool ServiceDialer::entryExists(const QString& name)
{
    const Reply r = call(ns::kDialEntryExists, {name}, 1, kDialErrorEntryNotFound);
    return r.error == 0 && r.arguments.at(0).toBool();
}

QString ServiceDialer::entryServerAddress(const QString& name)
{
    const Reply r = call(ns::kDialEntryServerAddress, {name}, 1, kDialErrorEntryNotFound);
    return r.error == 0 ? r.arguments.at(0).toString() : QString();
}

int ServiceDialer::deleteEntry(const QString& name)
{
    const Reply r = call(ns::kDeleteDialEntry, {name}, 1, kDialErrorEntryNotFound);
    return r.error != 0 ? r.error : r.arguments.at(0).toInt();
}

DialStart ServiceDialer::startDial(const QString& entryName)
{
    const Reply r = call(ns::kStartDial, {entryName}, 2, kDialErrorEntryNotFound);
    if (r.error != 0) {
        m_startError = DialErrorText(r.error);
        return {r.error, 0};
    }
    m_startError.clear();
    return {r.arguments.at(0).toInt(), r.arguments.at(1).toUInt()};
}

DialStatus ServiceDialer::dialStatus(quint32 handle)
{
    const Reply r = call(ns::kDialStatus, {uint(handle)}, 3, kDialErrorInvalidHandle);
    if (r.error != 0)
        return {r.error, r.error, DialErrorText(r.error)};
    return {r.arguments.at(0).toInt(), r.arguments.at(1).toInt(), r.arguments.at(2).toString()};
}

QString ServiceDialer::lastErrorText()
{
    if (!m_startError.isEmpty())
        return m_startError;
    const Reply r = call(ns::kLastDialError, {}, 1, kDialErrorServiceUnavailable);
    return r.error != 0 ? DialErrorText(r.error) : r.arguments.at(0).toString();
}

TunnelInfo ServiceDialer::tunnel(quint32 handle)
{
    const Reply r = call(ns::kDialTunnel, {uint(handle)}, 4, kDialErrorInvalidHandle);
    if (r.error != 0)
        return {r.error, {}, {}, {}};
    return {r.arguments.at(0).toInt(), r.arguments.at(1).toString(), r.arguments.at(2).toString(),
            r.arguments.at(3).toString()};
}

QStringList ServiceDialer::dialLog(quint32 handle, int from)
{
    const Reply r = call(ns::kDialLog, {uint(handle), qMax(from, 0)}, 2, kDialErrorInvalidHandle);
    return r.error != 0 || r.arguments.at(0).toInt() != 0 ? QStringList()
                                                          : r.arguments.at(1).toStringList();
}

TrafficCounters ServiceDialer::counters(quint32 handle)
{
    const Reply r = call(ns::kDialCounters, {uint(handle)}, 3, kDialErrorInvalidHandle);
    if (r.error != 0)
        return {r.error, 0, 0};
    return {r.arguments.at(0).toInt(), r.arguments.at(1).toUInt(), r.arguments.at(2).toUInt()};
}

void ServiceDialer::resetCounters(quint32 handle)
{
    call(ns::kResetDialCounters, {uint(handle)}, 0, kDialErrorInvalidHandle);
}

int ServiceDialer::hangUp(quint32 handle, int waitMs)
{
    const int wait = qBound(0, waitMs, ns::kMaxHangUpWaitMs);
    const Reply r = call(ns::kHangUp, {uint(handle), wait}, 1, kDialErrorInvalidHandle,
                         wait + ServiceConnection::kCallTimeoutMs);
    return r.error != 0 ? r.error : r.arguments.at(0).toInt();
}

ActiveConnection ServiceDialer::activeConnection()
{
    const Reply r = call(ns::kActiveDial, {}, 2, kDialErrorServiceUnavailable);
    if (r.error != 0)
        return {};
    return {r.arguments.at(0).toString(), r.arguments.at(1).toUInt()};
}

int ServiceDialer::prepareL2tp()
{
    const Reply r = call(ns::kPrepareL2tp, {}, 1, kDialErrorServiceUnavailable, kPrepareTimeoutMs);
    return r.error != 0 ? r.error : r.arguments.at(0).toInt();
}

} // namespace lumvex::platform
