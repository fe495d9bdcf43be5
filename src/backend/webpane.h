#pragma once

#include "backend/webpage.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTextBrowser>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>

class QTextDocument;

namespace lumvex {

// Shows the operator's web pages (banner, news, notice board) in a QTextBrowser: the page
// and the images and style sheets it refers to are fetched on worker threads through a
// WebFetcher and shown with QTextBrowser's HTML subset. The user-interface thread never
// waits for the network. A page that cannot be loaded leaves the browser empty, silently.
// Clicked links go to the link opener (the desktop's browser) when one is set.
//
// The loader is a child of the browser it serves and gives it a document of its own;
// attach() finds or makes the loader of a browser, so any QTextBrowser can show pages.
class WebPageLoader final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WebPageLoader)

public:
    using LinkOpener = std::function<void(const QUrl&)>;

    // Most resources one page may pull in; further ones are not fetched.
    static constexpr int kMaxResourcesPerPage = 64;

    static WebPageLoader* attach(QTextBrowser* browser, std::shared_ptr<const WebFetcher> fetcher,
                                 QByteArray fallbackEncoding);
    ~WebPageLoader() override;

    // Starts loading url (text as written, e.g. "http://host:port/x.htm"); an earlier load
    // still running is abandoned.
    void navigate(const QString& url);
    void setLinkOpener(LinkOpener opener) { m_openLink = std::move(opener); }

    QUrl pageUrl() const { return m_pageUrl; }
    bool isLoading() const { return m_loading; }

    // The document asks here for its images and style sheets.
    QVariant resource(int type, const QUrl& name);

Q_SIGNALS:
    // A load ended: the page and every resource it asked for arrived or failed.
    void loadFinished(bool ok);

private:
    struct Cancel
    {
        std::atomic<bool> flag{false};
    };

    WebPageLoader(QTextBrowser* browser, std::shared_ptr<const WebFetcher> fetcher,
                  QByteArray fallbackEncoding);
    void startFetch(const QUrl& url, std::function<void(const WebResource&)> done);
    void pageArrived(const WebResource& page);
    void resourceArrived(const QUrl& url, int type, const WebResource& res);
    void render();
    void finishIfIdle();
    void onAnchorClicked(const QUrl& link);

    QTextBrowser* m_browser;
    QTextDocument* m_document;
    std::shared_ptr<const WebFetcher> m_fetcher;
    QByteArray m_fallbackEncoding;
    std::shared_ptr<Cancel> m_cancel;
    quint64 m_generation = 0;
    LinkOpener m_openLink;

    QUrl m_pageUrl;
    QString m_html;
    QByteArray m_pageCharset;
    bool m_loading = false;
    bool m_rerenderWanted = false;
    int m_pending = 0;
    QHash<QUrl, QVariant> m_resources; // fetched, ready to hand to the document
    QSet<QUrl> m_requested;            // asked for in this page (fetched, failed or pending)
};

// A QTextBrowser with its page loader.
class WebPane final : public QTextBrowser
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WebPane)

public:
    WebPane(std::shared_ptr<const WebFetcher> fetcher, QByteArray fallbackEncoding,
            QWidget* parent = nullptr);

    void navigate(const QString& url) { m_loader->navigate(url); }
    void setLinkOpener(WebPageLoader::LinkOpener opener)
    {
        m_loader->setLinkOpener(std::move(opener));
    }
    QUrl pageUrl() const { return m_loader->pageUrl(); }
    bool isLoading() const { return m_loader->isLoading(); }
    WebPageLoader* loader() const { return m_loader; }

Q_SIGNALS:
    void loadFinished(bool ok);

private:
    WebPageLoader* m_loader;
};

} // namespace lumvex
