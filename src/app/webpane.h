#pragma once

#include "app/webpage.h"

#include <QHash>
#include <QSet>
#include <QTextBrowser>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>

namespace lumvex {

// A small web view for the operator's pages (banner, news, notice board): the page and
// the images and style sheets it refers to are fetched on worker threads through a
// WebFetcher and shown with QTextBrowser's HTML subset. The user-interface thread never
// waits for the network. A page that cannot be loaded leaves the pane empty, silently.
// Clicked links go to openLink (the desktop's browser) when set.
class WebPane final : public QTextBrowser
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WebPane)

public:
    using LinkOpener = std::function<void(const QUrl&)>;

    // Most resources one page may pull in; further ones are not fetched.
    static constexpr int kMaxResourcesPerPage = 64;

    WebPane(std::shared_ptr<const WebFetcher> fetcher, QByteArray fallbackEncoding,
            QWidget* parent = nullptr);
    ~WebPane() override;

    // Starts loading url (text as written, e.g. "http://host:port/x.htm"); an earlier load
    // still running is abandoned.
    void navigate(const QString& url);
    void setLinkOpener(LinkOpener opener) { m_openLink = std::move(opener); }

    QUrl pageUrl() const { return m_pageUrl; }
    bool isLoading() const { return m_loading; }

Q_SIGNALS:
    // A load ended: the page and every resource it asked for arrived or failed.
    void loadFinished(bool ok);

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    struct Cancel
    {
        std::atomic<bool> flag{false};
    };

    void startFetch(const QUrl& url, std::function<void(const WebResource&)> done);
    void pageArrived(const WebResource& page);
    void resourceArrived(const QUrl& url, int type, const WebResource& res);
    void render();
    void finishIfIdle();
    void onAnchorClicked(const QUrl& link);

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

} // namespace lumvex
