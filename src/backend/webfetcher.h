#pragma once

#include "backend/webpage.h"

namespace lumvex {

// The web panes' fetcher over the HTTP layer: a page fetch (GET, page user agent,
// redirects followed, 30 s read time-out, 4 MiB cap) per resource, run on the calling
// worker thread and abandoned soon after `cancelled` becomes true.
class HttpWebFetcher final : public WebFetcher
{
public:
    WebResource fetch(const QUrl& url, const std::atomic<bool>& cancelled) const override;
};

} // namespace lumvex
