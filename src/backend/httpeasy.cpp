#include "backend/httpeasy.h"

namespace lumvex::httpeasy {

namespace {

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

} // namespace

ListPtr Configure(const CurlApi& curl, CURL* h, Transfer& transfer)
{
    const HttpRequest& request = transfer.request;
    // libcurl copies string options; the body and the header list it does not.
    const QByteArray url = UrlBytes(request.url);
    curl.easySetopt(h, CURLOPT_URL, url.constData());
    curl.easySetopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easySetopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl.easySetopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl.easySetopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl.easySetopt(h, CURLOPT_COOKIEFILE, ""); // cookie engine on, nothing loaded
    curl.easySetopt(h, CURLOPT_PROXY, "");
    curl.easySetopt(h, CURLOPT_NOSIGNAL, 1L);
    curl.easySetopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeoutMs));
    curl.easySetopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
    curl.easySetopt(h, CURLOPT_WRITEDATA, &transfer);
    curl.easySetopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl.easySetopt(h, CURLOPT_HEADERDATA, &transfer);
    curl.easySetopt(h, CURLOPT_PREREQFUNCTION, &OnConnected);
    curl.easySetopt(h, CURLOPT_PREREQDATA, &transfer);
    if (!request.userAgent.isEmpty())
        curl.easySetopt(h, CURLOPT_USERAGENT, request.userAgent.constData());
    if (request.http10)
        curl.easySetopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    // "host!": an address of this machine, never an interface name or a name to look up.
    const QByteArray source = "host!" + request.sourceAddress;
    if (!request.sourceAddress.isEmpty())
        curl.easySetopt(h, CURLOPT_INTERFACE, source.constData());

    curl_slist* headers = nullptr;
    if (!request.accept.isEmpty())
        headers = curl.slistAppend(headers, ("Accept: " + request.accept).constData());
    if (request.method == HttpRequest::Method::Post) {
        if (!request.contentType.isEmpty())
            headers =
                curl.slistAppend(headers, ("Content-Type: " + request.contentType).constData());
        headers = curl.slistAppend(headers, "Expect:");
        curl.easySetopt(h, CURLOPT_POST, 1L);
        curl.easySetopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                        static_cast<curl_off_t>(request.body.size()));
        curl.easySetopt(h, CURLOPT_POSTFIELDS, request.body.constData());
    } else {
        curl.easySetopt(h, CURLOPT_HTTPGET, 1L);
    }
    ListPtr headerList(headers, ListDeleter{&curl});
    if (headers)
        curl.easySetopt(h, CURLOPT_HTTPHEADER, headers);
    return headerList;
}

HttpResult ResultOf(const CurlApi& curl, CURL* h, Transfer& transfer, const Ending& ending)
{
    HttpResult result;
    curl.easyGetinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
    const char* contentType = nullptr;
    if (curl.easyGetinfo(h, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
        result.contentType = contentType;
    const char* effectiveUrl = nullptr;
    if (curl.easyGetinfo(h, CURLINFO_EFFECTIVE_URL, &effectiveUrl) == CURLE_OK && effectiveUrl)
        result.finalUrl = QString::fromUtf8(effectiveUrl);

    if (ending.cancelled) {
        result.error = QStringLiteral("cancelled");
    } else if (ending.timedOut) {
        result.error = QStringLiteral("read timed out");
    } else if (transfer.overLong) {
        result.error = QStringLiteral("reply body too long");
    } else if (!ending.finished) {
        result.error = QStringLiteral("transfer interrupted");
    } else if (ending.code != CURLE_OK) {
        result.error = QString::fromUtf8(curl.easyStrerror(ending.code));
    } else if (result.status >= 400) {
        result.error = QStringLiteral("HTTP status %1").arg(result.status);
    } else {
        result.ok = true;
        result.body = std::move(transfer.body);
    }
    return result;
}

} // namespace lumvex::httpeasy
