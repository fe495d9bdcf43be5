/*
 * Turns a URL into a page request, runs it on the calling thread and copies the outcome into a
 * WebResource, which keeps its empty defaults when the request fails.
 */
#include "backend/webfetcher.h"

#include "backend/http.h"

namespace lumvex {

WebResource HttpWebFetcher::fetch(const QUrl& url, const std::atomic<bool>& cancelled) const
{
    HttpRequest request = HttpRequest::pageFetch(url.toString(QUrl::FullyEncoded));
    request.cancelled = &cancelled;
    const HttpResult result = PerformRequest(request);

    WebResource resource;
    resource.ok = result.ok;
    if (result.ok) {
        resource.body = result.body;
        resource.contentType = result.contentType;
        resource.finalUrl = QUrl(result.finalUrl);
    }
    return resource;
}

} // namespace lumvex
