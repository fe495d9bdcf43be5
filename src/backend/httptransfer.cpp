// The libcurl engine behind PerformRequest: one easy handle per attempt, driven through a
// multi handle so that the read time-out can be kept to the millisecond, and the wait on
// the main thread that keeps its events flowing. libcurl is opened on the first request
// (curllibrary.h).

#include "backend/curllibrary.h"
#include "backend/http.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <memory>
#include <system_error>
#include <thread>

namespace lumvex {

namespace {

using Clock = std::chrono::steady_clock;

// Longest wait between two looks at the clock (read time-out, cancellation).
constexpr int kPollSliceMs = 100;

// Percent-encodes bytes that may not appear in a URL as written (controls, space,
// non-ASCII); a valid URL passes unchanged.
QByteArray UrlBytes(const QString& url)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const char c : url.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

struct Transfer
{
    explicit Transfer(const HttpRequest& r) : request(r) {}

    const HttpRequest& request;
    QByteArray body;
    bool overLong = false;
    // Set when the connection stands (and again for each redirect's request); from then
    // on, the read time-out counts from the last byte received.
    bool connected = false;
    Clock::time_point lastActivity = Clock::now();

    void touch() { lastActivity = Clock::now(); }
};

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    t->touch();
    if (t->body.size() + static_cast<qsizetype>(bytes) > t->request.maxBodyBytes) {
        t->overLong = true;
        return 0; // aborts the transfer
    }
    t->body.append(data, static_cast<qsizetype>(bytes));
    return bytes;
}

size_t OnHeader(char*, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    t->touch();
    return size * count;
}

int OnConnected(void* user, char*, char*, int, int)
{
    auto* t = static_cast<Transfer*>(user);
    t->connected = true;
    t->body.clear();
    t->touch();
    return CURL_PREREQFUNC_OK;
}

struct EasyDeleter
{
    const CurlApi* curl;
    void operator()(CURL* h) const { curl->easyCleanup(h); }
};
struct MultiDeleter
{
    const CurlApi* curl;
    void operator()(CURLM* m) const { curl->multiCleanup(m); }
};
struct ListDeleter
{
    const CurlApi* curl;
    void operator()(curl_slist* l) const { curl->slistFreeAll(l); }
};

HttpResult RunTransfer(const HttpRequest& request)
{
    HttpResult result;
    const CurlApi* curl = Curl();
    if (!curl) {
        result.error = QStringLiteral("no HTTP client library");
        return result;
    }
    Transfer transfer(request);

    std::unique_ptr<CURL, EasyDeleter> easy(curl->easyInit(), EasyDeleter{curl});
    std::unique_ptr<CURLM, MultiDeleter> multi(curl->multiInit(), MultiDeleter{curl});
    if (!easy || !multi) {
        result.error = QStringLiteral("cannot create an HTTP client");
        return result;
    }
    CURL* h = easy.get();
    const QByteArray url = UrlBytes(request.url);
    curl->easySetopt(h, CURLOPT_URL, url.constData());
    curl->easySetopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl->easySetopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl->easySetopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl->easySetopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl->easySetopt(h, CURLOPT_COOKIEFILE, ""); // cookie engine on, nothing loaded
    curl->easySetopt(h, CURLOPT_PROXY, "");
    curl->easySetopt(h, CURLOPT_NOSIGNAL, 1L);
    curl->easySetopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeoutMs));
    curl->easySetopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
    curl->easySetopt(h, CURLOPT_WRITEDATA, &transfer);
    curl->easySetopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl->easySetopt(h, CURLOPT_HEADERDATA, &transfer);
    curl->easySetopt(h, CURLOPT_PREREQFUNCTION, &OnConnected);
    curl->easySetopt(h, CURLOPT_PREREQDATA, &transfer);
    if (!request.userAgent.isEmpty())
        curl->easySetopt(h, CURLOPT_USERAGENT, request.userAgent.constData());
    if (request.http10)
        curl->easySetopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    // "host!": an address of this machine, never an interface name or a name to look up.
    const QByteArray source = "host!" + request.sourceAddress;
    if (!request.sourceAddress.isEmpty())
        curl->easySetopt(h, CURLOPT_INTERFACE, source.constData());

    curl_slist* headers = nullptr;
    if (!request.accept.isEmpty())
        headers = curl->slistAppend(headers, ("Accept: " + request.accept).constData());
    if (request.method == HttpRequest::Method::Post) {
        if (!request.contentType.isEmpty())
            headers =
                curl->slistAppend(headers, ("Content-Type: " + request.contentType).constData());
        headers = curl->slistAppend(headers, "Expect:");
        curl->easySetopt(h, CURLOPT_POST, 1L);
        curl->easySetopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
        curl->easySetopt(h, CURLOPT_POSTFIELDS, request.body.constData());
    } else {
        curl->easySetopt(h, CURLOPT_HTTPGET, 1L);
    }
    std::unique_ptr<curl_slist, ListDeleter> headerList(headers, ListDeleter{curl});
    if (headers)
        curl->easySetopt(h, CURLOPT_HTTPHEADER, headers);

    curl->multiAddHandle(multi.get(), h);
    bool timedOut = false;
    int running = 1;
    bool cancelled = false;
    while (running > 0) {
        if (curl->multiPerform(multi.get(), &running) != CURLM_OK)
            break;
        if (running == 0)
            break;
        if (request.cancelled && request.cancelled->load()) {
            cancelled = true;
            break;
        }
        int waitMs = kPollSliceMs;
        if (transfer.connected) {
            const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  Clock::now() - transfer.lastActivity)
                                  .count();
            if (idle >= request.readTimeoutMs) {
                timedOut = true;
                break;
            }
            waitMs = static_cast<int>(std::min<long long>(request.readTimeoutMs - idle, waitMs));
        }
        curl->multiPoll(multi.get(), nullptr, 0, waitMs, nullptr);
    }

    CURLcode code = CURLE_OK;
    bool finished = false;
    int queued = 0;
    while (CURLMsg* msg = curl->multiInfoRead(multi.get(), &queued)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) {
            code = msg->data.result;
            finished = true;
        }
    }
    curl->easyGetinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
    const char* contentType = nullptr;
    if (curl->easyGetinfo(h, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
        result.contentType = contentType;
    const char* effectiveUrl = nullptr;
    if (curl->easyGetinfo(h, CURLINFO_EFFECTIVE_URL, &effectiveUrl) == CURLE_OK && effectiveUrl)
        result.finalUrl = QString::fromUtf8(effectiveUrl);
    curl->multiRemoveHandle(multi.get(), h);

    if (cancelled) {
        result.error = QStringLiteral("cancelled");
    } else if (timedOut) {
        result.error = QStringLiteral("read timed out");
    } else if (transfer.overLong) {
        result.error = QStringLiteral("reply body too long");
    } else if (!finished) {
        result.error = QStringLiteral("transfer interrupted");
    } else if (code != CURLE_OK) {
        result.error = QString::fromUtf8(curl->easyStrerror(code));
    } else if (result.status >= 400) {
        result.error = QStringLiteral("HTTP status %1").arg(result.status);
    } else {
        result.ok = true;
        result.body = std::move(transfer.body);
    }
    return result;
}

} // namespace

HttpResult PerformRequest(const HttpRequest& request)
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return RunTransfer(request);

    HttpResult result;
    QEventLoop loop;
    std::thread worker;
    try {
        worker = std::thread([&] {
            result = RunTransfer(request);
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        return RunTransfer(request);
    }
    // Returns when the worker's quit arrives, or early when the application quits; the
    // join then waits for the transfer, whose time-outs bound it. The posted quit is
    // discarded with the loop if it was not delivered.
    loop.exec();
    worker.join();
    return result;
}

} // namespace lumvex
