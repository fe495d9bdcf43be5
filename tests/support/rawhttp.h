#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace lumvex::test {

// What came back on one connection.
struct RawResponse
{
    bool connected = false; // the connection was accepted
    bool timedOut = false;  // nothing more arrived within the time-out
    bool replied = false;   // at least a status line arrived
    bool reset = false;     // the connection ended with a reset rather than a close
    int status = 0;
    QByteArray version;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const;
};

// Sends `request` exactly as given to host ("127.0.0.1:port") and reads until the server
// closes the connection or nothing arrives for `timeoutMs`. The request should ask for
// the connection to close (HTTP/1.0, or "Connection: close").
RawResponse RawExchange(const QString& host, const QByteArray& request, int timeoutMs = 5000);

// "GET target HTTP/1.1" with Host and "Connection: close".
RawResponse RawGet(const QString& host, const QByteArray& target, int timeoutMs = 5000);

// A form post as the client sends it: HTTP/1.0, content type
// "application/x-www-form-urlencoded", the body exactly as given.
RawResponse RawPost(const QString& host, const QByteArray& path, const QByteArray& body,
                    int timeoutMs = 5000);

} // namespace lumvex::test
