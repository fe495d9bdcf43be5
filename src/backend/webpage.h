#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <atomic>

namespace lumvex {

// One fetched web resource (a page, an image, a style sheet).
struct WebResource
{
    bool ok = false;        // a body arrived with a success status
    QByteArray body;        // raw bytes, never decoded
    QByteArray contentType; // the Content-Type header as sent, may be empty
    QUrl finalUrl;          // where the body came from after redirects
};

// Fetches web resources for the web panes.
//
// Contract: fetch() is called from worker threads, possibly several at once, and must
// not touch widgets. It returns ok = false on any failure. It should give up soon after
// `cancelled` becomes true (the pane that asked no longer wants the answer).
class WebFetcher
{
public:
    virtual ~WebFetcher() = default;
    virtual WebResource fetch(const QUrl& url, const std::atomic<bool>& cancelled) const = 0;
};

// The charset named in a Content-Type value ("text/html; charset=gbk" -> "gbk"), empty
// when none is named.
QByteArray CharsetOfContentType(const QByteArray& contentType);

// The charset an HTML page declares in its head (<meta charset=...> or the http-equiv
// Content-Type form), looked for in the first kilobytes only; empty when none.
QByteArray DeclaredHtmlCharset(const QByteArray& html);

// Decodes a page or style sheet. The encoding is taken from, in this order: a byte order
// mark, the Content-Type header, the page's own declaration (HTML only); undeclared text
// that is valid UTF-8 is UTF-8, anything else is in the fallback (the back end's
// encoding). A name the converter does not know is skipped.
QString DecodeWebText(const QByteArray& body, const QByteArray& contentType,
                      const QByteArray& fallbackEncoding, bool isHtml);

} // namespace lumvex
