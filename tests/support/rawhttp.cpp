/*
 * Carries out one HTTP exchange on a blocking IPv4 socket and records how the connection ended as
 * well as what came back. RawGet and RawPost only build the request text; RawExchange sends it,
 * collects bytes until close, reset or time-out, and gives them to parse once at the end. Failures
 * show as flags in RawResponse, and a reply cut short is still parsed as far as it goes.
 */
#include "rawhttp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumvex::test {
namespace {

void parse(const QByteArray& data, RawResponse& r)
{
    const qsizetype end = data.indexOf("\r\n\r\n");
    const qsizetype lineEnd = data.indexOf("\r\n");
    if (lineEnd < 0)
        return;
    // "HTTP/1.1 404 Not Found" gives version "HTTP/1.1" and status 404; the reason phrase may be
    // missing.
    const QList<QByteArray> status = data.left(lineEnd).split(' ');
    if (status.size() < 2 || !status[0].startsWith("HTTP/"))
        return;
    r.replied = true;
    r.version = status[0];
    r.status = status[1].toInt();
    // Without the blank line the headers that arrived are kept, the last perhaps cut short, and
    // the body stays empty.
    const qsizetype headersEnd = end < 0 ? data.size() : end;
    for (const QByteArray& line : data.mid(lineEnd + 2, headersEnd - lineEnd - 2).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            r.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    if (end < 0)
        return;
    // Content-Length 5 with 8 bytes received keeps the first 5. A length above what arrived leaves
    // the short body as it is, and without a readable length everything is kept.
    r.body = data.mid(end + 4);
    bool ok = false;
    const qsizetype length = r.header("Content-Length").toLongLong(&ok);
    if (ok && length < r.body.size())
        r.body.truncate(length);
}

} // namespace

QByteArray RawResponse::header(const QByteArray& name) const
{
    // The first of several headers with the same name wins; a missing one and an empty one both
    // give an empty value.
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

RawResponse RawExchange(const QString& host, const QByteArray& request, int timeoutMs)
{
    RawResponse r;
    const qsizetype colon = host.lastIndexOf(u':');
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(quint16(host.mid(colon + 1).toUInt()));
    // inet_pton takes dotted numbers only, so "localhost:80" returns here with `connected` false.
    if (inet_pton(AF_INET, host.left(colon).toLatin1().constData(), &addr.sin_addr) != 1)
        return r;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return r;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return r;
    }
    r.connected = true;
    for (qsizetype sent = 0; sent < request.size();) {
        // send() may take only part of the request, hence the loop. MSG_NOSIGNAL turns a write to
        // a closed connection into an error instead of a SIGPIPE that would end the test process.
        // A failed send still goes on to read, as the server may have answered early.
        const ssize_t n =
            ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += n;
    }
    QByteArray data;
    char buffer[65536];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The time-out starts afresh with each piece received; it limits silence, not the whole
        // exchange.
        if (::poll(&p, 1, timeoutMs) <= 0) {
            r.timedOut = true;
            break;
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // A return of 0 is an orderly close; only ECONNRESET sets `reset`, and bytes received
        // before it are kept.
        if (n < 0 && errno == ECONNRESET)
            r.reset = true;
        if (n <= 0)
            break;
        data.append(buffer, n);
    }
    ::close(fd);
    parse(data, r);
    return r;
}

RawResponse RawGet(const QString& host, const QByteArray& target, int timeoutMs)
{
    return RawExchange(host,
                       "GET " + target + " HTTP/1.1\r\nHost: " + host.toLatin1() +
                           "\r\nAccept: text/html, */*\r\nConnection: close\r\n\r\n",
                       timeoutMs);
}

RawResponse RawPost(const QString& host, const QByteArray& path, const QByteArray& body,
                    int timeoutMs)
{
    // No Connection header is needed, since HTTP/1.0 closes after the reply by default. The length
    // counts the body's bytes as given, with no encoding done here.
    return RawExchange(host,
                       "POST " + path + " HTTP/1.0\r\nHost: " + host.toLatin1() +
                           "\r\nContent-Type: application/x-www-form-urlencoded"
                           "\r\nContent-Length: " +
                           QByteArray::number(body.size()) +
                           "\r\nAccept: text/html, */*"
                           "\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n" +
                           body,
                       timeoutMs);
}

} // namespace lumvex::test
