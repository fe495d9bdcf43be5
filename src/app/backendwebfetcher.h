#pragma once

#include "app/webpage.h"

namespace lumvex {

// Web pane resources over the program's HTTP layer: a page fetch per resource (redirects
// followed, the page fetch's time-outs), the body handed back undecoded.
class BackendWebFetcher final : public WebFetcher
{
public:
    WebResource fetch(const QUrl& url, const std::atomic<bool>& cancelled) const override;
};

} // namespace lumvex
