#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace lumvex::refserver {

// One HTTP server socket on loopback with its own thread and worker pool. Every request
// that parses goes to `dispatch`; requests the HTTP layer answers itself with an error
// (unparsable request line, body over the limit) go to `error` instead.
class Listener final
{
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    // Bodies above this size are refused before they reach `dispatch`.
    static constexpr std::size_t kMaxBodyBytes = 64 * 1024;

    Listener(QString name, Handler dispatch, Handler error);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Binds 127.0.0.1:port (0 picks a free port) and starts serving.
    bool start(int port, QString* error);
    // Stops accepting, wakes delayed replies and waits for the workers.
    void stop();

    const QString& name() const { return m_name; }
    int port() const { return m_port; }
    bool running() const { return m_thread.joinable(); }
    bool stopping() const { return m_stopping.load(); }
    // Makes stopping() true ahead of stop(), so delayed replies can give up first.
    void markStopping() { m_stopping = true; }

private:
    QString m_name;
    Handler m_dispatch;
    Handler m_error;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    int m_port = 0;
};

// Ends the connection a request came on without writing anything to it.
void AbortConnection(const httplib::Request& request);

// Resets the connection a request came on (the peer sees "connection reset"); the HTTP
// layer's later writes to it fail and it closes its end.
void ResetConnection(const httplib::Request& request);

} // namespace lumvex::refserver
