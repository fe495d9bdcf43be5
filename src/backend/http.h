#pragma once

#include "backend/formencoding.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <optional>

namespace lumvex {

// Read time-out of page fetches: the longest silence (no byte received) a request waits.
inline constexpr int kPageReadTimeoutMs = 30000;
// Bound on establishing the connection (name lookup included); the read time-out starts
// once the connection stands.
inline constexpr int kConnectTimeoutMs = 10000;
// A reply body longer than this is not an answer.
inline constexpr qsizetype kMaxReplyBytes = 4 * 1024 * 1024;
// Redirects followed by one request.
inline constexpr long kMaxRedirects = 15;

inline constexpr const char* kPageUserAgent = "iisuser_class";
inline constexpr const char* kFormUserAgent = "Mozilla/3.0 (compatible; Indy Library)";
inline constexpr const char* kFormAccept = "text/html, */*";
inline constexpr const char* kFormContentType = "application/x-www-form-urlencoded";

// One HTTP request attempt. Every attempt uses a client of its own: cookies are accepted
// for the attempt's redirects and forgotten afterwards; no proxy is used.
struct HttpRequest
{
    enum class Method { Get, Post };

    Method method = Method::Get;
    QString url;     // absolute http:// (or https://) URL
    QByteArray body; // Post only
    QByteArray contentType;
    QByteArray userAgent;
    QByteArray accept; // empty: the client's default
    bool http10 = false;
    int readTimeoutMs = kPageReadTimeoutMs;
    int connectTimeoutMs = kConnectTimeoutMs;
    qsizetype maxBodyBytes = kMaxReplyBytes;
    // When set, a request made with PerformRequest is abandoned (a failure) soon after this
    // becomes true (another thread sets it). An HttpCall is abandoned by deleting it.
    const std::atomic<bool>* cancelled = nullptr;
    // Dotted IPv4 address of this machine the request is sent from; empty: the one the
    // routing table picks.
    QByteArray sourceAddress;

    // A page fetch: GET with the page user agent, HTTP/1.1.
    static HttpRequest pageFetch(const QString& url, int readTimeoutMs = kPageReadTimeoutMs);
    // A form post: POST of `body` as HTTP/1.0 with the form user agent, Accept and
    // content type.
    static HttpRequest formPost(const QString& url, const QByteArray& body, int readTimeoutMs);
};

struct HttpResult
{
    // True when the request completed with a status below 400 and a body within the cap.
    bool ok = false;
    long status = 0;        // last HTTP status seen, 0 when none arrived
    QByteArray body;        // the reply body; empty unless ok
    QByteArray contentType; // Content-Type of the final reply, as sent
    QString finalUrl;       // the URL the final reply came from, after redirects
    QString error;          // why it failed, for diagnostics only
};

// Runs one request attempt on the calling thread and returns when it has ended. The thread
// is blocked meanwhile: no events are dispatched. For worker threads (the web panes'
// fetches); the user-interface thread makes its requests with HttpCall (httpcall.h),
// which does not wait.
HttpResult PerformRequest(const HttpRequest& request);

// Reply bytes decoded with the back end's text encoding (build configuration).
QString DecodeBackendText(const QByteArray& bytes);

// Page fetch of `url` with PerformRequest: the decoded body, or "" on any failure (no
// connection, time-out, error status, redirect failure, over-long body).
QString FetchPage(const QString& url, int readTimeoutMs = kPageReadTimeoutMs);
// The same, undecoded (web pane resources such as images and style sheets).
QByteArray FetchPageBytes(const QString& url, int readTimeoutMs = kPageReadTimeoutMs);

// One form post attempt of `fields` to `url` with PerformRequest: the decoded body when the
// attempt completed, std::nullopt when it failed (connection failure, time-out, error
// status, over-long body).
std::optional<QString> PostForm(const QString& url, const FormFields& fields, int readTimeoutMs);

} // namespace lumvex
