/*
 * Fetches a web resource through PerformRequest and copies the outcome into a WebResource.
 */
#include "app/backendwebfetcher.h"

#include "backend/http.h"

namespace lumvex {

WebResource BackendWebFetcher::fetch(const QUrl& url, const std::atomic<bool>& cancelled) const
{
    WebResource resource;
    // A fetch cancelled beforehand returns the default resource.
    if (cancelled)
        return resource;
    const HttpResult result = PerformRequest(HttpRequest::pageFetch(url.toString()));
    resource.ok = result.ok;
    resource.body = result.body;
    resource.finalUrl = url;
    return resource;
}

} // namespace lumvex
