#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace lumvex::refserver {

// One request as it arrived, with the status it was answered with.
struct RecordedRequest
{
    qint64 sequence = 0; // 1, 2, ... in order of arrival over all listeners
    qint64 timeMs = 0;   // milliseconds since the epoch
    QString listener;    // "primary", "fallback", "service", "account", "web"
    QString endpoint;    // route name ("usercheck", "top", ...); empty for unknown paths
    QByteArray method;
    QByteArray target;  // as on the request line, not decoded
    QByteArray version; // "HTTP/1.0", "HTTP/1.1"
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body; // raw bytes
    // Decoded form fields (posts) or query parameters (gets), when they could be read.
    QMap<QString, QString> fields;
    int status = 0; // 0: the connection was closed without a reply
    int delayMs = 0;

    // First header of that name (case-insensitive), empty when absent.
    QByteArray header(const QByteArray& name) const;
    // One line of JSON (no line break); the body as base64 under "bodyBase64".
    QByteArray toJsonLine() const;
};

// Thread-safe record of every request the server received.
class RequestLog
{
public:
    using Sink = std::function<void(const RecordedRequest&)>;
    using Predicate = std::function<bool(const RecordedRequest&)>;

    // Numbers the request, stores it and passes it to the sink (under the log's lock, so
    // the sink sees requests in order).
    void append(RecordedRequest request);
    QList<RecordedRequest> all() const;
    QList<RecordedRequest> forEndpoint(const QString& endpoint) const;
    void clear();
    // Waits until a stored request satisfies the predicate (requests stored before the
    // call count) or the time is up. Returns the first such request.
    std::optional<RecordedRequest> waitFor(const Predicate& predicate, int timeoutMs) const;
    void setSink(Sink sink);

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_arrived;
    QList<RecordedRequest> m_requests;
    qint64 m_next = 1;
    Sink m_sink;
};

} // namespace lumvex::refserver
