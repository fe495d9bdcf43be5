/*
 * Keeps the received requests in memory, numbered in order of arrival, and lets other threads
 * query them or wait for one. append() stores a request, hands it to the sink and wakes the
 * threads blocked in waitFor(), all under the one mutex that guards the list, the counter and the
 * sink. Queries return copies, which stay valid after clear().
 */
#include "refserver/requestlog.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace lumvex::refserver {

QByteArray RecordedRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QByteArray RecordedRequest::toJsonLine() const
{
    // An array of pairs rather than an object, so repeated headers and their order survive.
    // Latin-1 maps each byte to one character, so no header byte is lost.
    QJsonArray headerList;
    for (const auto& [key, value] : headers)
        headerList.append(QJsonArray{QString::fromLatin1(key), QString::fromLatin1(value)});
    QJsonObject fieldMap;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        fieldMap.insert(it.key(), it.value());
    const QJsonObject o{
        {QStringLiteral("sequence"), sequence},
        {QStringLiteral("time"),
         QDateTime::fromMSecsSinceEpoch(timeMs, Qt::UTC).toString(Qt::ISODateWithMs)},
        {QStringLiteral("listener"), listener},
        {QStringLiteral("endpoint"), endpoint},
        {QStringLiteral("method"), QString::fromLatin1(method)},
        {QStringLiteral("target"), QString::fromLatin1(target)},
        {QStringLiteral("version"), QString::fromLatin1(version)},
        {QStringLiteral("headers"), headerList},
        {QStringLiteral("bodyBase64"), QString::fromLatin1(body.toBase64())},
        {QStringLiteral("fields"), fieldMap},
        {QStringLiteral("status"), status},
        {QStringLiteral("delayMs"), delayMs},
    };
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

void RequestLog::append(RecordedRequest request)
{
    std::lock_guard lock(m_mutex);
    request.sequence = m_next++;
    // A time set by the caller is kept; 0 means not set.
    if (request.timeMs == 0)
        request.timeMs = QDateTime::currentMSecsSinceEpoch();
    m_requests.append(request);
    // The mutex is not recursive, so a sink must not call back into this log.
    if (m_sink)
        m_sink(request);
    m_arrived.notify_all();
}

QList<RecordedRequest> RequestLog::all() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

QList<RecordedRequest> RequestLog::forEndpoint(const QString& endpoint) const
{
    std::lock_guard lock(m_mutex);
    QList<RecordedRequest> out;
    for (const RecordedRequest& r : m_requests) {
        if (r.endpoint == endpoint)
            out.append(r);
    }
    return out;
}

void RequestLog::clear()
{
    std::lock_guard lock(m_mutex);
    // The counter runs on: after requests 1 to 3 are cleared, the next one is number 4.
    m_requests.clear();
}

std::optional<RecordedRequest> RequestLog::waitFor(const Predicate& predicate, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    std::optional<RecordedRequest> found;
    // The list is scanned from its oldest entry before the first wait and again at each wake-up,
    // so a timeout of 0 is a single check. The lock is released while waiting, which lets append()
    // go on, but it is held while the predicate runs.
    m_arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (const RecordedRequest& r : m_requests) {
            if (predicate(r)) {
                found = r;
                return true;
            }
        }
        return false;
    });
    return found;
}

void RequestLog::setSink(Sink sink)
{
    std::lock_guard lock(m_mutex);
    // Applies to later requests only, stored ones are not replayed; an empty sink turns forwarding
    // off.
    m_sink = std::move(sink);
}

} // namespace lumvex::refserver
