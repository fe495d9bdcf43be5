#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>

namespace lumvex::test {

// A small real HTTP server on 127.0.0.1 (ephemeral port) for tests of the HTTP layer and
// of the features that make requests. It records every request it receives and answers
// each path with a reply set by the test: a status and body, after an optional silence,
// or by closing the connection without any reply. Paths without a reply get 404.
class HttpFixture
{
public:
    using HeaderList = QList<QPair<QByteArray, QByteArray>>;

    struct Request
    {
        QByteArray method;  // "GET", "POST"
        QByteArray target;  // path and query as sent
        QByteArray path;    // target without the query
        QByteArray version; // "HTTP/1.0", "HTTP/1.1"
        HeaderList headers;
        QByteArray body;

        // Value of the first header of that name (case-insensitive); empty when absent.
        QByteArray header(const QByteArray& name) const;
    };

    struct Reply
    {
        enum class Kind { Answer, Drop };

        Kind kind = Kind::Answer;
        int status = 200;
        QByteArray body;
        QByteArray contentType = "text/html";
        HeaderList headers; // extra headers (Location, Set-Cookie, ...)
        // Silence before answering: 0 none, -1 until the fixture stops.
        int silenceMs = 0;
    };

    static Reply answer(const QByteArray& body, int status = 200);
    static Reply silent(int ms = -1);
    static Reply drop();
    static Reply redirect(const QByteArray& location, HeaderList extraHeaders = {});

    HttpFixture();  // listening when constructed; skips the test when it cannot listen
    ~HttpFixture(); // releases silent replies and stops

    HttpFixture(const HttpFixture&) = delete;
    HttpFixture& operator=(const HttpFixture&) = delete;

    int port() const;
    QString host() const;                     // "127.0.0.1:<port>"
    QString url(const QString& target) const; // "http://127.0.0.1:<port>" + target

    // Sets how `path` (no query) is answered, for every method.
    void setReply(const QString& path, const Reply& reply);

    QList<Request> requests() const;
    QList<Request> requestsTo(const QString& path) const;
    void clearRequests();

    // "127.0.0.1:<port>" of a port where nothing listens (connections are refused).
    static QString unusedHost();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace lumvex::test
