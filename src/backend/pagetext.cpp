/*
 * Fetches a page's text over HTTP and returns what Result makes of it and `keep`.
 */
#include "backend/pagetext.h"

#include "backend/http.h"

namespace lumvex {

PageTextPtr PageText::create(const QString& text)
{
    return PageTextPtr(new PageText(text));
}

QString PageText::FetchUrl(const QString& url, bool keep)
{
    return Result(FetchPage(url), keep);
}

} // namespace lumvex
