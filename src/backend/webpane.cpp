/*
 * Loads a web page and its images and style sheets in the background and lays them out in a
 * QTextBrowser. navigate() starts the page fetch, pageArrived() renders the HTML, and the layout
 * calls back into resource(), which starts a fetch for each miss. When m_pending drops to zero,
 * finishIfIdle() renders again with what has arrived and reports the end. Worker threads run only
 * the fetcher; the loader's state is touched on the loader's own thread, and m_generation keeps
 * results of an abandoned page out of it.
 */
#include "backend/webpane.h"

#include "common/messagepresenter.h"

#include <QFutureWatcher>
#include <QPointer>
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

// The document of a browser served by a loader: resources come from the loader only,
// never from local files.
class WebDocument final : public QTextDocument
{
public:
    WebDocument(WebPageLoader* loader) : QTextDocument(loader), m_loader(loader) {}

protected:
    QVariant loadResource(int type, const QUrl& name) override
    {
        return m_loader ? m_loader->resource(type, name) : QVariant();
    }

private:
    // The document is a child of the loader and is deleted within its QObject destructor; the
    // guarded pointer is already null by then.
    QPointer<WebPageLoader> m_loader;
};

} // namespace

WebPageLoader* WebPageLoader::attach(QTextBrowser* browser,
                                     std::shared_ptr<const WebFetcher> fetcher,
                                     QByteArray fallbackEncoding)
{
    if (!browser)
        return nullptr;
    // For a browser that already has a loader, the fetcher and encoding passed in are ignored.
    if (auto* existing = browser->findChild<WebPageLoader*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new WebPageLoader(browser, std::move(fetcher), std::move(fallbackEncoding));
}

WebPageLoader::WebPageLoader(QTextBrowser* browser, std::shared_ptr<const WebFetcher> fetcher,
                             QByteArray fallbackEncoding)
    : QObject(browser), m_browser(browser), m_document(new WebDocument(this)),
      m_fetcher(std::move(fetcher)), m_fallbackEncoding(std::move(fallbackEncoding)),
      m_cancel(std::make_shared<Cancel>())
{
    m_browser->setDocument(m_document);
    // Keeps QTextBrowser from following links itself, which would bypass the loader; clicks arrive
    // in onAnchorClicked() instead.
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &WebPageLoader::onAnchorClicked);
}

WebPageLoader::~WebPageLoader()
{
    // Only signals, without waiting: a running task shares ownership of the flag and the fetcher
    // and never refers to the loader.
    m_cancel->flag = true;
}

void WebPageLoader::navigate(const QString& url)
{
    // The old flag stays set for the fetches that hold it, and the new page gets a flag of its
    // own; resetting the old one would revive them. The abandoned load emits no loadFinished.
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
    m_document->clear();
    if (!m_fetcher || !IsWebUrl(m_pageUrl)) {
        m_loading = false;
        // Emitted before navigate() returns, so a caller must connect and prepare its state before
        // the call.
        Q_EMIT loadFinished(false);
        return;
    }
    m_loading = true;
    startFetch(m_pageUrl, [this](const WebResource& page) { pageArrived(page); });
}

// Runs the fetch in the pool and `done` back on the loader's thread. The generation is captured by
// value: if navigate() has raised m_generation from 3 to 4 meanwhile, a result tagged 3 is dropped
// without touching m_pending, which navigate() has already reset.
void WebPageLoader::startFetch(const QUrl& url, std::function<void(const WebResource&)> done)
{
    ++m_pending;
    const quint64 generation = m_generation;
    auto* watcher = new QFutureWatcher<WebResource>(this);
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, generation, done = std::move(done)] {
                watcher->deleteLater();
                if (generation != m_generation)
                    return; // a later navigation replaced this page
                // Lowered before done(), which may start further fetches. For a page with two
                // images the count goes from 1 to 0, rendering raises it to 2, and finishIfIdle()
                // then sees the load still running.
                --m_pending;
                done(watcher->result());
                finishIfIdle();
            });
    watcher->setFuture(
        QtConcurrent::run(fetchPool(), [fetcher = m_fetcher, cancel = m_cancel, url] {
            return fetcher->fetch(url, cancel->flag);
        }));
}

void WebPageLoader::pageArrived(const WebResource& page)
{
    if (!page.ok || page.body.isEmpty())
        return;
    // After a redirect, relative links and resources must resolve against the address the page
    // really came from.
    if (page.finalUrl.isValid())
        m_pageUrl = page.finalUrl;
    m_pageCharset = CharsetOfContentType(page.contentType);
    if (m_pageCharset.isEmpty())
        m_pageCharset = DeclaredHtmlCharset(page.body);
    // Has to be set before render(), since resource() starts no fetch while m_html is empty.
    m_html = DecodeWebText(page.body, page.contentType, m_fallbackEncoding, true);
    render();
}

void WebPageLoader::resourceArrived(const QUrl& url, int type, const WebResource& res)
{
    if (!res.ok)
        return;
    if (type == QTextDocument::StyleSheetResource) {
        // A style sheet that declares no charset and is not valid UTF-8 is read in the page's
        // charset, if the page named one.
        const QByteArray fallback = m_pageCharset.isEmpty() ? m_fallbackEncoding : m_pageCharset;
        m_resources.insert(url, DecodeWebText(res.body, res.contentType, fallback, false));
    } else {
        m_resources.insert(url, res.body);
    }
    m_rerenderWanted = true;
}

void WebPageLoader::render()
{
    // Laying the document out asks for every image and style sheet; misses start fetches,
    // and the page is laid out again once they have all arrived.
    const int scroll = m_browser->verticalScrollBar()->value();
    m_document->setHtml(m_html);
    (void)m_document->size();
    m_browser->verticalScrollBar()->setValue(scroll);
}

void WebPageLoader::finishIfIdle()
{
    if (m_pending > 0 || !m_loading)
        return;
    // The second layout can ask for resources the first did not, in which case the load goes on.
    // This ends because m_requested admits each URL once and at most kMaxResourcesPerPage in
    // total.
    if (m_rerenderWanted && !m_html.isEmpty()) {
        m_rerenderWanted = false;
        render();
        if (m_pending > 0)
            return;
    }
    m_loading = false;
    Q_EMIT loadFinished(!m_html.isEmpty());
}

QVariant WebPageLoader::resource(int type, const QUrl& name)
{
    if (type != QTextDocument::ImageResource && type != QTextDocument::StyleSheetResource)
        return {};
    const QUrl url = m_pageUrl.resolved(name);
    if (const auto it = m_resources.constFind(url); it != m_resources.cend())
        return *it;
    // A failed URL stays in m_requested, so later layouts of the same page do not fetch it again.
    if (!IsWebUrl(url) || m_html.isEmpty() || m_requested.contains(url) ||
        m_requested.size() >= kMaxResourcesPerPage)
        return {};
    m_requested.insert(url);
    startFetch(url, [this, url, type](const WebResource& res) { resourceArrived(url, type, res); });
    return {};
}

void WebPageLoader::onAnchorClicked(const QUrl& link)
{
    // A link within the page only scrolls; resolved against the page URL it would be handed to the
    // link opener.
    if (link.toString().startsWith(QLatin1Char('#'))) {
        m_browser->scrollToAnchor(link.fragment());
        return;
    }
    const QUrl target = m_pageUrl.resolved(link);
    if (m_openLink && IsWebUrl(target))
        m_openLink(target);
}

WebPane::WebPane(std::shared_ptr<const WebFetcher> fetcher, QByteArray fallbackEncoding,
                 QWidget* parent)
    : QTextBrowser(parent),
      m_loader(WebPageLoader::attach(this, std::move(fetcher), std::move(fallbackEncoding)))
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    connect(m_loader, &WebPageLoader::loadFinished, this, &WebPane::loadFinished);
}

} // namespace lumvex
