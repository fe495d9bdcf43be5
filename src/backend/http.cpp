#include "backend/http.h"

#include <QStringDecoder>
#include <lumvex/buildconfig.h>

namespace lumvex {

HttpRequest HttpRequest::pageFetch(const QString& url, int readTimeoutMs)
{
    HttpRequest request;
    request.method = Method::Get;
    request.url = url;
    request.userAgent = kPageUserAgent;
    request.readTimeoutMs = readTimeoutMs;
    return request;
}

HttpRequest HttpRequest::formPost(const QString& url, const QByteArray& body, int readTimeoutMs)
{
    HttpRequest request;
    request.method = Method::Post;
    request.url = url;
    request.body = body;
    request.contentType = kFormContentType;
    request.userAgent = kFormUserAgent;
    request.accept = kFormAccept;
    request.http10 = true;
    request.readTimeoutMs = readTimeoutMs;
    return request;
}

QString DecodeBackendText(const QByteArray& bytes)
{
    QStringDecoder decoder(config::kBackendEncoding);
    // The decoder is invalid when Qt does not know the configured encoding name; the bytes are
    // then read as UTF-8.
    if (!decoder.isValid())
        return QString::fromUtf8(bytes);
    return decoder.decode(bytes);
}

QString FetchPage(const QString& url, int readTimeoutMs)
{
    const HttpResult result = PerformRequest(HttpRequest::pageFetch(url, readTimeoutMs));
    return result.ok ? DecodeBackendText(result.body) : QString();
}

QByteArray FetchPageBytes(const QString& url, int readTimeoutMs)
{
    const HttpResult result = PerformRequest(HttpRequest::pageFetch(url, readTimeoutMs));
    // A page that arrived empty and a failed fetch look the same to the caller.
    return result.ok ? result.body : QByteArray();
}

std::optional<QString> PostForm(const QString& url, const FormFields& fields, int readTimeoutMs)
{
    const HttpResult result =
        PerformRequest(HttpRequest::formPost(url, EncodeFormFields(fields), readTimeoutMs));
    // Unlike a page fetch, a failed post stays distinct from an empty reply, which comes back as
    // an empty string.
    if (!result.ok)
        return std::nullopt;
    return DecodeBackendText(result.body);
}

} // namespace lumvex
