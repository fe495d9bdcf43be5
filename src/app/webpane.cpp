/*
 * Loads a web page with its images and style sheets on worker threads and shows it in a text
 * browser. navigate fetches the page, pageArrived decodes and renders it, and the layout calls
 * loadResource, which starts a fetch for a resource not yet held. When m_pending falls to zero,
 * finishIfIdle renders again with what arrived and emits loadFinished. Results come back through
 * QFutureWatcher signals, so the page state is touched on the pane's own thread alone, and
 * m_generation sorts out results of an abandoned page.
 */
#include "app/webpane.h"

#include <QFutureWatcher>
#include <QScrollBar>
#include <QTextDocument>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <utility>

namespace lumvex {
namespace {

// Threads shared by every pane. The pool is never destroyed, so closing a window or the
// program never waits for a silent web host; a fetch still running then simply ends with
// the process.
constexpr int kFetchThreads = 4;

QThreadPool* fetchPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(kFetchThreads);
        return p;
    }();
    return pool;
}

bool isWebUrl(const QUrl& url)
{
    return url.isValid() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

} // namespace

WebPane::WebPane(std::shared_ptr<const WebFetcher> fetcher, QByteArray fallbackEncoding,
                 QWidget* parent)
    : QTextBrowser(parent), m_fetcher(std::move(fetcher)),
      m_fallbackEncoding(std::move(fallbackEncoding)), m_cancel(std::make_shared<Cancel>())
{
    // With both switches off a click only emits anchorClicked, and the browser does not replace
    // the page by itself.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    connect(this, &QTextBrowser::anchorClicked, this, &WebPane::onAnchorClicked);
}

WebPane::~WebPane()
{
    // Workers share ownership of the flag, so they can still read it after the pane is gone. The
    // watchers are children of the pane and go with it, so no result is delivered to it later.
    m_cancel->flag = true;
}

void WebPane::navigate(const QString& url)
{
    // The old flag stays set for the fetches that hold it; clearing it for reuse would set them
    // going again, so the new page gets its own.
    m_cancel->flag = true;
    m_cancel = std::make_shared<Cancel>();
    ++m_generation;
    m_pageUrl = QUrl(url);
    m_html.clear();
    m_pageCharset.clear();
    m_resources.clear();
    m_requested.clear();
    m_pending = 0;
    m_rerenderWanted = false;
    clear();
    if (!m_fetcher || !isWebUrl(m_pageUrl)) {
        // No fetch was started, so nothing would end this load later; the signal goes out before
        // navigate returns.
        m_loading = false;
        Q_EMIT loadFinished(false);
        return;
    }
    m_loading = true;
    startFetch(m_pageUrl, [this](const WebResource& page) { pageArrived(page); });
}

void WebPane::startFetch(const QUrl& url, std::function<void(const WebResource&)> done)
{
    ++m_pending;
    const quint64 generation = m_generation;
    auto* watcher = new QFutureWatcher<WebResource>(this);
    // Connected before setFuture, so that a fetch that ends at once is not missed.
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, generation, done = std::move(done)] {
                watcher->deleteLater();
                // Returns before the count is lowered, because navigate has already reset
                // m_pending for the new page.
                if (generation != m_generation)
                    return; // a later navigation replaced this page
                --m_pending;
                // Runs before finishIfIdle: pageArrived renders, which may start resource fetches
                // and raise m_pending again. The other way round, the load would be reported as
                // ended too early.
                done(watcher->result());
                finishIfIdle();
            });
    watcher->setFuture(
        QtConcurrent::run(fetchPool(), [fetcher = m_fetcher, cancel = m_cancel, url] {
            return fetcher->fetch(url, cancel->flag);
        }));
}

void WebPane::pageArrived(const WebResource& page)
{
    // m_html stays empty here, which finishIfIdle then reports as loadFinished(false).
    if (!page.ok || page.body.isEmpty()) {
        clear();
        return;
    }
    // After a redirect, relative links have to be resolved against the address that really
    // delivered the page.
    if (page.finalUrl.isValid())
        m_pageUrl = page.finalUrl;
    m_pageCharset = CharsetOfContentType(page.contentType);
    if (m_pageCharset.isEmpty())
        m_pageCharset = DeclaredHtmlCharset(page.body);
    // Has to be set before render, since loadResource starts no fetch while m_html is empty.
    m_html = DecodeWebText(page.body, page.contentType, m_fallbackEncoding, true);
    render();
}

void WebPane::resourceArrived(const QUrl& url, int type, const WebResource& res)
{
    if (!res.ok)
        return;
    if (type == QTextDocument::StyleSheetResource) {
        // A style sheet without a charset of its own is taken to be in the page's charset, and
        // only then in the pane's fallback.
        const QByteArray fallback = m_pageCharset.isEmpty() ? m_fallbackEncoding : m_pageCharset;
        m_resources.insert(url, DecodeWebText(res.body, res.contentType, fallback, false));
    } else {
        m_resources.insert(url, res.body);
    }
    m_rerenderWanted = true;
}

void WebPane::render()
{
    // Laying the document out asks loadResource for every image and style sheet; misses
    // start fetches, and the page is laid out again once they have all arrived.
    const int scroll = verticalScrollBar()->value();
    setHtml(m_html);
    (void)document()->size();
    // setHtml puts the view back to the top, so the second rendering would otherwise lose the
    // reader's place.
    verticalScrollBar()->setValue(scroll);
}

void WebPane::finishIfIdle()
{
    // For a page with one image, m_pending goes 1, 0, then 1 again during rendering, so the first
    // call stops here; the image brings it back to 0 and the second call goes on.
    if (m_pending > 0 || !m_loading)
        return;
    if (m_rerenderWanted && !m_html.isEmpty()) {
        m_rerenderWanted = false;
        render();
        // The new layout can ask for further resources, such as an image named by a style sheet;
        // the load then goes on until those are in.
        if (m_pending > 0)
            return;
    }
    m_loading = false;
    Q_EMIT loadFinished(!m_html.isEmpty());
}

QVariant WebPane::loadResource(int type, const QUrl& name)
{
    if (type != QTextDocument::ImageResource && type != QTextDocument::StyleSheetResource)
        return {};
    // Resolved first, so that different spellings of one address share an entry: "a.png" and
    // "./a.png" are fetched once.
    const QUrl url = m_pageUrl.resolved(name);
    if (const auto it = m_resources.constFind(url); it != m_resources.cend())
        return *it;
    // A failed resource stays in m_requested, so the next rendering does not ask for it again;
    // without that a broken image could keep the load going round.
    if (!isWebUrl(url) || m_requested.contains(url) || m_requested.size() >= kMaxResourcesPerPage ||
        m_html.isEmpty())
        return {};
    m_requested.insert(url);
    startFetch(url, [this, url, type](const WebResource& res) { resourceArrived(url, type, res); });
    return {};
}

void WebPane::onAnchorClicked(const QUrl& link)
{
    const QUrl target = m_pageUrl.resolved(link);
    // Tests the link as written, because the resolved target already contains the page's address.
    // A fragment link only scrolls, without reaching the opener.
    if (link.toString().startsWith(QLatin1Char('#'))) {
        scrollToAnchor(link.fragment());
        return;
    }
    if (m_openLink && isWebUrl(target))
        m_openLink(target);
}

} // namespace lumvex
