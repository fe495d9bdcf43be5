/*
 * Runs one Listener per role and answers their requests from shared logic, recording each request
 * it is handed. A request is routed by its path, handled by m_logic, changed by a fault if one
 * applies, logged, perhaps delayed, and then answered or cut off. Requests the HTTP layer turns
 * down itself go through refused() and are only logged and answered. Delays wait on one mutex and
 * condition variable shared by the listeners, so stopping must mark a listener and wake the
 * waiters before it joins the threads.
 */
#include "refserver/refserver.h"

#include "refserver/endpoints.h"
#include "refserver/formdecode.h"
#include "refserver/listener.h"

#include <httplib.h>

namespace lumvex::refserver {
namespace {

constexpr std::size_t kHugeChunkBytes = 64 * 1024;

// Every byte value in a fixed, repeatable order (a linear congruential sequence).
QByteArray garbage()
{
    QByteArray bytes(kGarbageBytes, Qt::Uninitialized);
    quint32 state = 0x2545F491u;
    for (char& b : bytes) {
        // Unsigned arithmetic wraps, so the sequence is the same on each run. The top byte is
        // taken because the low bits of such a sequence repeat after short periods.
        state = state * 1664525u + 1013904223u;
        b = char(state >> 24);
    }
    return bytes;
}

// A lead byte followed by a byte no sequence continues with, a byte that starts no
// sequence, and a four-byte sequence cut short.
constexpr char kNotInTheEncoding[] = "\x81\x7f\xff\x81\x30\x81";

// Copies only what came with the request; the callers add endpoint, status and the like. The
// target keeps its query and percent-encoding.
RecordedRequest recordOf(ListenerRole role, const httplib::Request& req)
{
    RecordedRequest r;
    r.listener = ListenerName(role);
    r.method = QByteArray::fromStdString(req.method);
    r.target = QByteArray::fromStdString(req.target);
    r.version = QByteArray::fromStdString(req.version);
    for (const auto& [key, value] : req.headers) {
        // The HTTP layer adds the connection's addresses as pseudo headers.
        if (key == "REMOTE_ADDR" || key == "REMOTE_PORT" || key == "LOCAL_ADDR" ||
            key == "LOCAL_PORT")
            continue;
        r.headers.append({QByteArray::fromStdString(key), QByteArray::fromStdString(value)});
    }
    r.body = QByteArray::fromStdString(req.body);
    return r;
}

Reply plain(int status, const char* text)
{
    return Reply{status, QByteArray(text) + '\n', "text/plain; charset=utf-8"};
}

bool methodFits(Endpoint endpoint, const std::string& method)
{
    if (IsGetEndpoint(endpoint))
        return method == "GET" || method == "HEAD";
    return method == "POST";
}

// Close, Reset and HugeBody leave the reply alone because dispatch carries them out on the
// connection. The 200 cases replace the status too, so even a 405 turns into 200.
void applyFault(const Fault& fault, Reply& reply)
{
    switch (fault.action) {
    case FaultAction::Normal:
    case FaultAction::Close:
    case FaultAction::Reset:
    case FaultAction::HugeBody:
        break;
    case FaultAction::EmptyBody:
        reply = Reply{200, {}, reply.contentType};
        break;
    case FaultAction::TrailingNewline:
        reply.body += "\r\n";
        break;
    case FaultAction::ServerError:
        reply = plain(500, "Internal Server Error");
        break;
    case FaultAction::CustomBody:
        reply = Reply{200, fault.body, reply.contentType};
        break;
    case FaultAction::GarbageBody:
        reply = Reply{200, garbage(), reply.contentType};
        break;
    case FaultAction::InvalidEncoding:
        // The length leaves out the literal's closing zero: 7 bytes in the array, 6 sent.
        reply.body += QByteArray(kNotInTheEncoding, sizeof kNotInTheEncoding - 1);
        break;
    }
}

} // namespace

// Only creates the listeners; nothing is bound before start(). The handlers keep `this`, so the
// object must stay where it is.
RefServer::RefServer(Fixture fixture) : m_logic(std::move(fixture))
{
    for (ListenerRole role : kAllListeners) {
        m_listeners[int(role)] = std::make_unique<Listener>(
            ListenerName(role),
            [this, role](const httplib::Request& req, httplib::Response& res) {
                dispatch(role, req, res);
            },
            [this, role](const httplib::Request& req, httplib::Response& res) {
                refused(role, req, res);
            });
    }
}

// Joins the listener threads while the log and logic that dispatch uses on them still exist.
RefServer::~RefServer()
{
    stop();
}

// Roles missing from `ports` get 0, a free port. If one listener fails, those already started are
// stopped again.
bool RefServer::start(QString* error, const QMap<ListenerRole, int>& ports)
{
    for (ListenerRole role : kAllListeners) {
        if (!m_listeners[int(role)]->start(ports.value(role, 0), error)) {
            stop();
            return false;
        }
    }
    // Comes after the loop because a port picked by the system is known only once its listener is
    // bound.
    m_logic.setServiceHost(host(ListenerRole::Service));
    return true;
}

void RefServer::stop()
{
    {
        // Marking under the lock keeps delay() from testing stopping() and then missing the
        // wake-up. All are marked before the first stop(), which waits for its workers, so delays
        // on every listener end together.
        std::lock_guard lock(m_delayMutex);
        for (auto& l : m_listeners)
            l->markStopping();
    }
    m_delayWake.notify_all();
    for (auto& l : m_listeners)
        l->stop();
}

int RefServer::port(ListenerRole role) const
{
    return m_listeners[int(role)]->port();
}

QString RefServer::host(ListenerRole role) const
{
    return QStringLiteral("127.0.0.1:%1").arg(port(role));
}

QString RefServer::url(ListenerRole role, const QString& path) const
{
    return QStringLiteral("http://") + host(role) + path;
}

void RefServer::stopListener(ListenerRole role)
{
    {
        std::lock_guard lock(m_delayMutex);
        m_listeners[int(role)]->markStopping();
    }
    m_delayWake.notify_all();
    m_listeners[int(role)]->stop();
}

// The listener keeps its port number after stop(), so it comes back at the same address. One that
// is already running is left alone.
bool RefServer::restartListener(ListenerRole role, QString* error)
{
    Listener& l = *m_listeners[int(role)];
    return l.running() || l.start(l.port(), error);
}

// Waiting releases the mutex, so delays run side by side. Stopping another listener wakes this one
// too, but the test sends it back to wait out its time.
void RefServer::delay(ListenerRole role, int ms)
{
    const Listener& l = *m_listeners[int(role)];
    std::unique_lock lock(m_delayMutex);
    m_delayWake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return l.stopping(); });
}

void RefServer::dispatch(ListenerRole role, const httplib::Request& req, httplib::Response& res)
{
    RecordedRequest record = recordOf(role, req);
    // Cut before decoding, so an encoded "%3F" stays part of the path. The query is passed on
    // undecoded.
    const qsizetype mark = record.target.indexOf('?');
    const QByteArray rawPath = mark < 0 ? record.target : record.target.left(mark);
    const QByteArray query = mark < 0 ? QByteArray() : record.target.mid(mark + 1);

    Reply reply;
    std::optional<Route> route;
    const std::optional<QString> path = DecodeValue(rawPath);
    if (!path) {
        reply = plain(400, "Bad Request");
    } else if (!(route = RouteForPath(*path))) {
        reply = plain(404, "Not Found");
    } else if (!methodFits(route->endpoint, req.method)) {
        reply = plain(405, "Method Not Allowed");
        res.set_header("Allow", IsGetEndpoint(route->endpoint) ? "GET, HEAD" : "POST");
    } else {
        const ServiceRequest request{*route, query, record.body,
                                     QString::fromStdString(req.remote_addr)};
        reply = m_logic.handle(request, &record.fields);
    }

    // Asked only after the request was handled, so a fault changes the reply but not what handling
    // did. Unknown paths have no route and get no fault.
    const std::optional<Fault> fault =
        route ? m_logic.takeFault(route->name, record.listener) : std::nullopt;
    if (fault)
        applyFault(*fault, reply);
    const bool close = fault && fault->action == FaultAction::Close;
    const bool reset = fault && fault->action == FaultAction::Reset;
    const bool huge = fault && fault->action == FaultAction::HugeBody;

    record.endpoint = route ? route->name : QString();
    // 0 stands for a reply the fault keeps from being sent.
    record.status = close || reset ? 0 : reply.status;
    record.delayMs = fault ? fault->delayMs : 0;
    // Logged before the delay, so the request can be seen while its reply is still held back.
    m_log.append(record);

    if (record.delayMs > 0)
        delay(role, record.delayMs);
    if (reset) {
        ResetConnection(req);
        return;
    }
    // A listener that stopped during the delay is a host gone down: no reply.
    if (close || m_listeners[int(role)]->stopping()) {
        AbortConnection(req);
        return;
    }
    res.status = reply.status;
    if (huge) {
        // A negative size becomes 0 instead of wrapping to a huge unsigned number.
        const std::size_t size = std::size_t(std::max<qint64>(0, fault->hugeBytes));
        res.set_content_provider(size, reply.contentType.toStdString(),
                                 [](std::size_t, std::size_t length, httplib::DataSink& sink) {
                                     // One shared chunk serves all such replies, so the body is
                                     // never in memory whole. The provider is called until the
                                     // size is reached: 100000 bytes go out as 65536 and 34464.
                                     static const std::string chunk(kHugeChunkBytes, 'x');
                                     return sink.write(chunk.data(),
                                                       std::min(length, chunk.size()));
                                 });
        return;
    }
    res.set_content(reply.body.toStdString(), reply.contentType.toStdString());
}

void RefServer::refused(ListenerRole role, const httplib::Request& req, httplib::Response& res)
{
    // Bodies over the limit come here as 413; the protocol knows only "bad request".
    if (res.status == 413)
        res.status = 400;
    RecordedRequest record = recordOf(role, req);
    const qsizetype mark = record.target.indexOf('?');
    // The endpoint is filled in only if the path decodes and has a route; otherwise the request is
    // logged without one.
    if (const auto path = DecodeValue(mark < 0 ? record.target : record.target.left(mark))) {
        if (const auto route = RouteForPath(*path))
            record.endpoint = route->name;
    }
    // Taken after 413 became 400, so the log shows the status the client gets.
    record.status = res.status;
    m_log.append(record);
    res.set_content(res.status == 400 ? "Bad Request\n" : "Error\n", "text/plain; charset=utf-8");
}

} // namespace lumvex::refserver
