#include "refserver/listener.h"

#include <arpa/inet.h>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <dirent.h>
#include <httplib.h>
#include <mutex>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace lumvex::refserver {
namespace {

// Set while `dispatch` owns the current request, so the error hook (which the HTTP layer
// also calls for the dispatcher's own 4xx/5xx replies) knows the request is recorded.
thread_local bool t_dispatched = false;

constexpr const char* kHost = "127.0.0.1";
constexpr time_t kKeepAliveSeconds = 2;
// Most requests (connections, with keep-alive) one listener serves at once.
const size_t kMaxWorkers = CPPHTTPLIB_THREAD_POOL_COUNT;

// The HTTP layer's worker pool, but a worker thread is made only when a request finds no
// idle one: a listener that nobody calls holds no workers, and the demo's five listeners
// do not start forty threads before the first window shows.
class OnDemandPool final : public httplib::TaskQueue
{
public:
    explicit OnDemandPool(size_t maxWorkers) : m_maxWorkers(maxWorkers) {}
    OnDemandPool(const OnDemandPool&) = delete;
    OnDemandPool& operator=(const OnDemandPool&) = delete;

    void enqueue(std::function<void()> job) override
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        if (m_jobs.size() > m_idle && m_workers.size() < m_maxWorkers)
            m_workers.emplace_back([this] { work(); });
        else
            m_wake.notify_one();
    }

    void shutdown() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_shutdown = true;
        }
        m_wake.notify_all();
        // Workers are only added under the lock by enqueue, which the server no longer
        // calls once it shuts its queue down.
        for (std::thread& worker : m_workers)
            worker.join();
    }

private:
    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            m_wake.wait(lock, [this] { return !m_jobs.empty() || m_shutdown; });
            --m_idle;
            if (m_jobs.empty())
                return; // shut down
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    const size_t m_maxWorkers;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_workers;
    size_t m_idle = 0;
    bool m_shutdown = false;
};

int portOf(const sockaddr_in& a)
{
    return ntohs(a.sin_port);
}

} // namespace

Listener::Listener(QString name, Handler dispatch, Handler error)
    : m_name(std::move(name)), m_dispatch(std::move(dispatch)), m_error(std::move(error))
{
}

Listener::~Listener()
{
    stop();
}

bool Listener::start(int port, QString* error)
{
    stop();
    m_stopping = false;
    m_server = std::make_unique<httplib::Server>();
    httplib::Server& s = *m_server;
    s.new_task_queue = [] { return new OnDemandPool(kMaxWorkers); };
    s.set_keep_alive_timeout(kKeepAliveSeconds);
    s.set_payload_max_length(kMaxBodyBytes);
    s.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        t_dispatched = false;
        return httplib::Server::HandlerResponse::Unhandled;
    });
    s.set_logger([](const httplib::Request&, const httplib::Response&) { t_dispatched = false; });
    s.set_error_handler(httplib::Server::HandlerWithResponse(
        [this](const httplib::Request& req, httplib::Response& res) {
            if (t_dispatched)
                return httplib::Server::HandlerResponse::Unhandled;
            m_error(req, res);
            return httplib::Server::HandlerResponse::Handled;
        }));
    const httplib::Server::Handler handler = [this](const httplib::Request& req,
                                                    httplib::Response& res) {
        t_dispatched = true;
        m_dispatch(req, res);
    };
    s.Get(".*", handler);
    s.Post(".*", handler);
    s.Put(".*", handler);
    s.Patch(".*", handler);
    s.Delete(".*", handler);
    s.Options(".*", handler);

    if (port == 0) {
        port = s.bind_to_any_port(kHost);
    } else if (!s.bind_to_port(kHost, port)) {
        port = -1;
    }
    if (port <= 0) {
        *error = QStringLiteral("%1: cannot listen on %2:%3")
                     .arg(m_name, QLatin1String(kHost))
                     .arg(port < 0 ? QString::number(port) : QStringLiteral("any port"));
        m_server.reset();
        return false;
    }
    m_port = port;
    m_thread = std::thread([this] {
        // Workers, made by this thread as requests come (OnDemandPool), inherit this mask:
        // writing to a connection the client already closed then fails with EPIPE
        // instead of ending the process.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        m_server->listen_after_bind();
    });
    // stop() only takes effect once the server runs.
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void Listener::stop()
{
    if (!m_thread.joinable())
        return;
    m_stopping = true;
    m_server->stop();
    m_thread.join();
    m_server.reset();
}

void AbortConnection(const httplib::Request& request)
{
    // The HTTP layer does not expose the socket; find it by its two ports.
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return;
    while (const dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        struct stat st;
        if (end == entry->d_name || *end != '\0' || fstat(int(fd), &st) != 0 ||
            !S_ISSOCK(st.st_mode))
            continue;
        sockaddr_in local{}, peer{};
        socklen_t localLen = sizeof local, peerLen = sizeof peer;
        if (getsockname(int(fd), reinterpret_cast<sockaddr*>(&local), &localLen) != 0 ||
            getpeername(int(fd), reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0 ||
            local.sin_family != AF_INET || peer.sin_family != AF_INET)
            continue;
        if (portOf(local) == request.local_port && portOf(peer) == request.remote_port) {
            shutdown(int(fd), SHUT_RDWR);
            break;
        }
    }
    closedir(dir);
}

} // namespace lumvex::refserver
