#pragma once

#include "backend/http.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace lumvex {

// One HTTP request attempt that runs on the event loop of the thread that made it: no
// thread of its own and no waiting anywhere. libcurl's sockets are watched by socket
// notifiers and its time-outs by timers, so the caller's timers and clicks keep running
// and nothing re-enters the code that started it. The call ends exactly once, with
// finished(); deleting it first abandons the transfer without a signal.
//
// The read time-out (HttpRequest::readTimeoutMs) counts from the last byte received once
// the connection stands, as the blocking engine does; the connect time-out is libcurl's.
class HttpCall final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpCall)
public:
    explicit HttpCall(HttpRequest request, QObject* parent = nullptr);
    ~HttpCall() override;

    // Starts the transfer (once); a call that cannot start finishes on the next turn of
    // the event loop.
    void start();
    // Ends a running transfer now, as a failure ("cancelled").
    void abort();
    bool isRunning() const;
    const HttpRequest& request() const;

Q_SIGNALS:
    void finished(const lumvex::HttpResult& result);

private:
    struct Engine;
    std::unique_ptr<Engine> m_engine;
};

// Starts `request`; `then(result)` runs once on `context`'s thread when it ends. The call
// belongs to `context`: when the context goes first, the transfer is abandoned and `then`
// never runs. Returns the call, which deletes itself after `then`.
template <typename Then>
HttpCall* StartRequest(const HttpRequest& request, QObject* context, Then then)
{
    auto* call = new HttpCall(request, context);
    QObject::connect(call, &HttpCall::finished, context,
                     [call, then = std::move(then)](const HttpResult& result) mutable {
                         call->deleteLater();
                         then(result);
                     });
    call->start();
    return call;
}

// A page fetch of `url`, as FetchPage makes it: `then` gets the decoded body, "" on any
// failure.
HttpCall* StartPageFetch(const QString& url, int readTimeoutMs, QObject* context,
                         std::function<void(const QString&)> then);

// One form post attempt of `fields`, as PostForm makes it: `then` gets the decoded body
// when the attempt completed, std::nullopt when it failed.
HttpCall* StartFormPost(const QString& url, const FormFields& fields, int readTimeoutMs,
                        QObject* context, std::function<void(std::optional<QString>)> then);

} // namespace lumvex
