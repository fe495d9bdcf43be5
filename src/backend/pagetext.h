#pragma once

#include "common/workingtext.h"

#include <memory>

namespace lumvex {

class PageText;
using PageTextPtr = std::shared_ptr<PageText>;

// The text utility object that can fetch a web page into its working text.
class PageText final : public WorkingText
{
public:
    static PageTextPtr create(const QString& text = QString());

    // The body of an HTTP GET of `url` (page fetch: 30 s read time-out, redirects followed,
    // decoded from the back end's encoding). Never fails: any error gives "". The request
    // blocks the calling thread (PerformRequest): for worker threads.
    QString FetchUrl(const QString& url, bool keep);

private:
    explicit PageText(const QString& text) : WorkingText(text) {}
};

} // namespace lumvex
