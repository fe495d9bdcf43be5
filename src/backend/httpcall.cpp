// The event-driven engine: libcurl's multi interface driven by its socket and timer
// callbacks, one multi handle per call (every attempt uses a client of its own).
#include "backend/httpcall.h"

#include "backend/httpeasy.h"

#include <QHash>
#include <QSocketNotifier>
#include <QTimer>

namespace lumvex {

using namespace httpeasy;

struct HttpCall::Engine
{
    // The notifiers of one socket libcurl asked to be watched.
    struct Watch
    {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    Engine(HttpCall& owner, HttpRequest r) : call(owner), request(std::move(r)), transfer(request)
    {
        curlTimer.setSingleShot(true);
        readTimer.setSingleShot(true);
        readTimer.setTimerType(Qt::PreciseTimer);
        readTimer.setInterval(request.readTimeoutMs);
        QObject::connect(&curlTimer, &QTimer::timeout, &call, [this] { onCurlTimer(); });
        QObject::connect(&readTimer, &QTimer::timeout, &call, [this] {
            Ending ending;
            ending.timedOut = true;
            finish(ending);
        });
        transfer.onActivity = [this] { readTimer.start(); };
    }

    // libcurl may still call back while its handles go: they go while everything they
    // call back into is alive.
    ~Engine()
    {
        release();
        multi.reset();
        easy.reset();
        headers.reset();
    }

    bool begin()
    {
        curl = Curl();
        if (!curl)
            return false;
        easy = EasyPtr(curl->easyInit(), EasyDeleter{curl});
        multi = MultiPtr(curl->multiInit(), MultiDeleter{curl});
        if (!easy || !multi)
            return false;
        headers = Configure(*curl, easy.get(), transfer);
        curl->multiSetopt(multi.get(), CURLMOPT_SOCKETFUNCTION, &Engine::onSocket);
        curl->multiSetopt(multi.get(), CURLMOPT_SOCKETDATA, this);
        curl->multiSetopt(multi.get(), CURLMOPT_TIMERFUNCTION, &Engine::onTimerChange);
        curl->multiSetopt(multi.get(), CURLMOPT_TIMERDATA, this);
        running = true;
        // Adding the handle asks for a time-out of 0 ms: the transfer starts on the next
        // turn of the event loop.
        curl->multiAddHandle(multi.get(), easy.get());
        return true;
    }

    static int onSocket(CURL*, curl_socket_t socket, int what, void* user, void*)
    {
        static_cast<Engine*>(user)->watchSocket(socket, what);
        return 0;
    }

    static int onTimerChange(CURLM*, long timeoutMs, void* user)
    {
        auto* engine = static_cast<Engine*>(user);
        if (timeoutMs < 0)
            engine->curlTimer.stop();
        else
            engine->curlTimer.start(static_cast<int>(timeoutMs));
        return 0;
    }

    void watchSocket(curl_socket_t socket, int what)
    {
        Watch& watch = watches[socket];
        const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
        const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
        if (what == CURL_POLL_REMOVE) {
            drop(watch.read);
            drop(watch.write);
            watches.remove(socket);
            return;
        }
        enable(watch.read, socket, QSocketNotifier::Read, wantRead, CURL_CSELECT_IN);
        enable(watch.write, socket, QSocketNotifier::Write, wantWrite, CURL_CSELECT_OUT);
    }

    void enable(QSocketNotifier*& notifier, curl_socket_t socket, QSocketNotifier::Type type,
                bool on, int mask)
    {
        if (!on) {
            if (notifier)
                notifier->setEnabled(false);
            return;
        }
        if (!notifier) {
            notifier = new QSocketNotifier(socket, type, &call);
            QObject::connect(notifier, &QSocketNotifier::activated, &call,
                             [this, socket, mask] { act(socket, mask); });
        }
        notifier->setEnabled(true);
    }

    // A notifier may be the one whose signal runs now: it goes once the event loop is back.
    static void drop(QSocketNotifier*& notifier)
    {
        if (!notifier)
            return;
        notifier->setEnabled(false);
        notifier->deleteLater();
        notifier = nullptr;
    }

    void onCurlTimer() { act(CURL_SOCKET_TIMEOUT, 0); }

    void act(curl_socket_t socket, int mask)
    {
        if (!running)
            return;
        int stillRunning = 0;
        curl->multiSocketAction(multi.get(), socket, mask, &stillRunning);
        int queued = 0;
        while (CURLMsg* msg = curl->multiInfoRead(multi.get(), &queued)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy.get()) {
                Ending ending;
                ending.finished = true;
                ending.code = msg->data.result;
                finish(ending);
                return;
            }
        }
    }

    // Stops the transfer and lets go of libcurl's handles and the notifiers.
    void release()
    {
        curlTimer.stop();
        readTimer.stop();
        if (multi && easy && running)
            curl->multiRemoveHandle(multi.get(), easy.get());
        running = false;
        for (Watch& watch : watches) {
            drop(watch.read);
            drop(watch.write);
        }
        watches.clear();
    }

    void finish(const Ending& ending)
    {
        if (!running)
            return;
        const HttpResult result = ResultOf(*curl, easy.get(), transfer, ending);
        release();
        Q_EMIT call.finished(result);
    }

    HttpCall& call;
    HttpRequest request;
    Transfer transfer;
    const CurlApi* curl = nullptr;
    EasyPtr easy{nullptr, EasyDeleter{nullptr}};
    MultiPtr multi{nullptr, MultiDeleter{nullptr}};
    ListPtr headers{nullptr, ListDeleter{nullptr}};
    QHash<curl_socket_t, Watch> watches;
    QTimer curlTimer;
    QTimer readTimer;
    bool running = false;
    bool started = false;
};

HttpCall::HttpCall(HttpRequest request, QObject* parent)
    : QObject(parent), m_engine(std::make_unique<Engine>(*this, std::move(request)))
{
}

HttpCall::~HttpCall() = default;

void HttpCall::start()
{
    if (m_engine->started)
        return;
    m_engine->started = true;
    if (m_engine->begin())
        return;
    const QString error = m_engine->curl ? QStringLiteral("cannot create an HTTP client")
                                         : QStringLiteral("no HTTP client library");
    QMetaObject::invokeMethod(
        this,
        [this, error] {
            HttpResult result;
            result.error = error;
            Q_EMIT finished(result);
        },
        Qt::QueuedConnection);
}

void HttpCall::abort()
{
    Ending ending;
    ending.cancelled = true;
    m_engine->finish(ending);
}

bool HttpCall::isRunning() const
{
    return m_engine->running;
}

const HttpRequest& HttpCall::request() const
{
    return m_engine->request;
}

HttpCall* StartPageFetch(const QString& url, int readTimeoutMs, QObject* context,
                         std::function<void(const QString&)> then)
{
    return StartRequest(HttpRequest::pageFetch(url, readTimeoutMs), context,
                        [then = std::move(then)](const HttpResult& result) {
                            then(result.ok ? DecodeBackendText(result.body) : QString());
                        });
}

HttpCall* StartFormPost(const QString& url, const FormFields& fields, int readTimeoutMs,
                        QObject* context, std::function<void(std::optional<QString>)> then)
{
    return StartRequest(HttpRequest::formPost(url, EncodeFormFields(fields), readTimeoutMs),
                        context, [then = std::move(then)](const HttpResult& result) {
                            if (!result.ok)
                                then(std::nullopt);
                            else
                                then(DecodeBackendText(result.body));
                        });
}

} // namespace lumvex
