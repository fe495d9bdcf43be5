/*
 * Runs an httplib server on its own thread and answers from a table that the test fills. Each
 * request is recorded, its reply looked up by path, any silence waited out, and then the reply is
 * sent or the connection cut. Handlers run on httplib's threads while the test calls the
 * accessors, so one mutex guards the table, the record list and the stop flag. The destructor must
 * wake held replies before it stops the server, or joining the thread would wait for them.
 */
#include "httpfixture.h"

#include "skip.h"

#include <QMap>
#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <httplib.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace lumvex::test {

namespace {

// How long a bound server may take to start listening.
constexpr std::chrono::seconds kListenDeadline{10};

int PortOf(const sockaddr_in& address)
{
    return ntohs(address.sin_port);
}

// Shuts down the server-side socket of the connection (local port, peer port) so that
// the client sees the connection close without a reply.
void ShutDownConnection(int localPort, int remotePort)
{
    // The handler is given the connection's ports but not its socket, so the descriptors are
    // searched. Those that are not connected sockets fail one of the two calls and are passed
    // over.
    for (int fd = 0; fd < 4096; ++fd) {
        sockaddr_in local{};
        sockaddr_in peer{};
        socklen_t localLength = sizeof local;
        socklen_t peerLength = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
            continue;
        // Both ends must match: a client in this same process has a socket with the same two ports
        // the other way round, and that one must be left alone.
        if (local.sin_family == AF_INET && PortOf(local) == localPort &&
            PortOf(peer) == remotePort) {
            ::shutdown(fd, SHUT_RDWR);
            return;
        }
    }
}

} // namespace

struct HttpFixture::Impl
{
    httplib::Server server;
    std::thread thread;
    int port = 0;

    // Guards stopping, replies and requests; wake is used with it.
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    QMap<QByteArray, Reply> replies;
    QList<Request> requests;

    // Can run on several threads at once, so shared state is touched only inside the locked block.
    void handle(const httplib::Request& req, httplib::Response& res)
    {
        Request recorded;
        recorded.method = QByteArray::fromStdString(req.method);
        recorded.target = QByteArray::fromStdString(req.target);
        // "/a?x=1" gives "/a"; a target without "?" is used whole. Nothing is decoded, so
        // setReply() needs the path exactly as it is sent.
        recorded.path =
            recorded.target.left(recorded.target.indexOf('?') < 0 ? recorded.target.size()
                                                                  : recorded.target.indexOf('?'));
        recorded.version = QByteArray::fromStdString(req.version);
        for (const auto& [name, value] : req.headers)
            recorded.headers.append(
                {QByteArray::fromStdString(name), QByteArray::fromStdString(value)});
        recorded.body = QByteArray::fromStdString(req.body);

        Reply reply;
        {
            std::unique_lock lock(mutex);
            // Recorded before the silence, so a test can see a request that is still waiting for
            // its answer.
            requests.append(recorded);
            const auto it = replies.constFind(recorded.path);
            if (it == replies.constEnd()) {
                reply.status = 404;
                reply.body = "not found";
            } else {
                // Copied, because waiting releases the mutex and setReply() may replace the entry
                // meanwhile.
                reply = *it;
            }
            // The wait lets go of the mutex, so other requests and the accessors carry on. The
            // predicate also covers a stop that came before the wait began.
            if (reply.silenceMs < 0)
                wake.wait(lock, [this] { return stopping; });
            else if (reply.silenceMs > 0)
                wake.wait_for(lock, std::chrono::milliseconds(reply.silenceMs),
                              [this] { return stopping; });
        }

        // Comes after the wait, so a reply can combine a silence with a drop.
        if (reply.kind == Reply::Kind::Drop) {
            ShutDownConnection(req.local_port, req.remote_port);
            return;
        }
        res.status = reply.status;
        // httplib adds a header here without replacing one of the same name, so several Set-Cookie
        // entries all go out.
        for (const auto& [name, value] : reply.headers)
            res.set_header(name.toStdString(), value.toStdString());
        res.set_content(reply.body.toStdString(), reply.contentType.toStdString());
    }
};

QByteArray HttpFixture::Request::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

HttpFixture::Reply HttpFixture::answer(const QByteArray& body, int status)
{
    Reply reply;
    reply.body = body;
    reply.status = status;
    return reply;
}

HttpFixture::Reply HttpFixture::silent(int ms)
{
    // Once a limited silence is over, the client gets status 200 with an empty body.
    Reply reply;
    reply.silenceMs = ms;
    return reply;
}

HttpFixture::Reply HttpFixture::drop()
{
    Reply reply;
    reply.kind = Reply::Kind::Drop;
    return reply;
}

HttpFixture::Reply HttpFixture::redirect(const QByteArray& location, HeaderList extraHeaders)
{
    Reply reply;
    reply.status = 302;
    reply.headers = std::move(extraHeaders);
    reply.headers.append({"Location", location});
    return reply;
}

HttpFixture::HttpFixture() : d(std::make_unique<Impl>())
{
    // A client that gives up (a read time-out) leaves the server writing to a closed
    // socket; that must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    const auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        d->handle(req, res);
    };
    // The pattern matches every path, leaving the choice of reply, 404 included, to handle().
    d->server.Get(".*", handler);
    d->server.Post(".*", handler);
    // Binding happens before the thread starts, so the port is known and fixed when the
    // constructor returns.
    d->port = d->server.bind_to_any_port("127.0.0.1");
    if (d->port <= 0)
        skipTest(QStringLiteral("cannot listen on 127.0.0.1"));
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    // stop() only reaches a server that is already running: a fixture destroyed right
    // after construction would otherwise wait for a listener that never stops.
    const auto deadline = std::chrono::steady_clock::now() + kListenDeadline;
    while (!d->server.is_running()) {
        if (std::chrono::steady_clock::now() > deadline)
            qFatal("the test HTTP server did not start listening");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

HttpFixture::~HttpFixture()
{
    {
        // The flag is set under the mutex so that a handler cannot check it, find it false and
        // then miss the notification.
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->wake.notify_all();
    d->server.stop();
    if (d->thread.joinable())
        d->thread.join();
}

int HttpFixture::port() const
{
    return d->port;
}

QString HttpFixture::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(d->port);
}

QString HttpFixture::url(const QString& target) const
{
    return QStringLiteral("http://") + host() + target;
}

void HttpFixture::setReply(const QString& path, const Reply& reply)
{
    std::lock_guard lock(d->mutex);
    // Replaces an earlier reply for the same path; requests already being held keep the one they
    // copied.
    d->replies.insert(path.toUtf8(), reply);
}

QList<HttpFixture::Request> HttpFixture::requests() const
{
    std::lock_guard lock(d->mutex);
    // Returns a copy made under the lock, which later requests do not change.
    return d->requests;
}

QList<HttpFixture::Request> HttpFixture::requestsTo(const QString& path) const
{
    QList<Request> matching;
    const QByteArray wanted = path.toUtf8();
    // requests() takes the mutex itself. Locking here as well would deadlock, as std::mutex is not
    // recursive.
    for (const Request& request : requests()) {
        if (request.path == wanted)
            matching.append(request);
    }
    return matching;
}

void HttpFixture::clearRequests()
{
    std::lock_guard lock(d->mutex);
    // The replies stay set.
    d->requests.clear();
}

QString HttpFixture::unusedHost()
{
    // Bind an ephemeral port without listening, note it and let it go: connections to it
    // are refused until something else takes it, which in a test run is unlikely.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0, which asks the system to pick a free one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 9; // discard: normally closed
    // getsockname() reads back the port that was picked. If any step fails, port 9 remains.
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

} // namespace lumvex::test
