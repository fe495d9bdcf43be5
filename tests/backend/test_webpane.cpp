// Web panes: pages with their images and style sheets over real HTTP, encodings, failures,
// a later navigation replacing an earlier one, and links.
#include "backend/webfetcher.h"
#include "backend/webpane.h"
#include "httpfixture.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTest>
#include <QTextDocument>

using namespace lumvex;
using test::HttpFixture;

// Every test function gets its own HTTP server from init, so replies and request counts don't
// carry over from one data row to the next. The fetcher is shared by them all and knows nothing of
// the server; panes are given full addresses.
class TestWebPane : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void loads_data();
    void loads();
    void laterNavigationWins();
    void anyBrowserCanShowPagesAndLinksOpenOutside();

private:
    bool load(WebPane& pane, const QString& url);

    std::unique_ptr<HttpFixture> http;
    std::shared_ptr<const WebFetcher> fetcher = std::make_shared<HttpWebFetcher>();
};

namespace {

// Turns text into the raw bytes a Chinese host would send. GB18030 extends GB2312, so the same
// bytes suit the page that declares gb2312 and the one that declares nothing.
QByteArray gb18030(const QString& text)
{
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

// Called once to serve the image and again to check what the pane holds, so both calls must give
// identical bytes. A fixed size and one plain colour see to that.
QByteArray png()
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

void TestWebPane::init()
{
    http = std::make_unique<HttpFixture>();
    // The three addresses differ on purpose: css/site.css and missing.png are relative to the
    // page's directory, /img/logo.png to the host's root. No reply is set for missing.png, yet the
    // page must still count as loaded.
    http->setReply(QStringLiteral("/lumvexclient/top.htm"),
                   HttpFixture::answer(gb18030(QStringLiteral(
                       "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                       "charset=gb2312\"><link rel=\"stylesheet\" type=\"text/css\" "
                       "href=\"css/site.css\"></head>"
                       "<body><p class=\"n\">欢迎使用，线路维护公告</p><img src=\"/img/logo.png\">"
                       "<img src=\"missing.png\"></body></html>"))));
    http->setReply(QStringLiteral("/lumvexclient/css/site.css"),
                   HttpFixture::answer(gb18030(QStringLiteral("p.n { color: #ff0000 }"))));
    http->setReply(QStringLiteral("/img/logo.png"), HttpFixture::answer(png()));
    http->setReply(QStringLiteral("/utf8.htm"),
                   HttpFixture::answer(QStringLiteral("<p>公告栏</p>").toUtf8()));
    // Nothing here names a charset and the bytes aren't valid UTF-8, so the text comes out right
    // only through the encoding given to the pane.
    http->setReply(QStringLiteral("/plain.htm"),
                   HttpFixture::answer(gb18030(QStringLiteral("<p>新闻公告</p>"))));
}

void TestWebPane::cleanup()
{
    http.reset();
}

bool TestWebPane::load(WebPane& pane, const QString& url)
{
    // The spy has to exist before navigate, and the isEmpty test covers a load that finishes
    // inside navigate: wait would then sit out its 15 seconds for a second signal. A timeout
    // returns false, as a failed load does.
    QSignalSpy finished(&pane, &WebPane::loadFinished);
    pane.navigate(url);
    if (finished.isEmpty() && !finished.wait(15000))
        return false;
    return finished.first().first().toBool();
}

void TestWebPane::loads_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text");

    QTest::newRow("declared gb2312, with style sheet and images")
        << "/lumvexclient/top.htm" << true << QStringLiteral("欢迎使用，线路维护公告");
    QTest::newRow("undeclared utf-8") << "/utf8.htm" << true << "公告栏";
    QTest::newRow("undeclared: the back end's encoding") << "/plain.htm" << true << "新闻公告";
    QTest::newRow("missing page: empty, silently") << "/nothing.htm" << false << "";
    QTest::newRow("host down: empty, silently") << "unreachable" << false << "";
}

void TestWebPane::loads()
{
    QFETCH(QString, path);
    QFETCH(bool, ok);
    QFETCH(QString, text);

    WebPane pane(fetcher, "GB18030");
    pane.resize(352, 80);
    // The word unreachable is a marker in the path column, not a path: it selects an address where
    // no server listens.
    const QString url = path == QLatin1String("unreachable")
                            ? QStringLiteral("http://") + HttpFixture::unusedHost() + "/x.htm"
                            : http->url(path);
    QCOMPARE(load(pane, url), ok);
    // Each image stands in the plain text as one object replacement character, even one that
    // failed to load. They are removed so that only the words are compared.
    QCOMPARE(pane.toPlainText().trimmed().remove(QChar::ObjectReplacementCharacter), text);
    if (path != QLatin1String("/lumvexclient/top.htm"))
        return;
    // Each resource was fetched once, relative addresses against the page's.
    QCOMPARE(http->requestsTo(QStringLiteral("/lumvexclient/css/site.css")).size(), 1);
    QCOMPARE(http->requestsTo(QStringLiteral("/img/logo.png")).size(), 1);
    QCOMPARE(http->requestsTo(QStringLiteral("/lumvexclient/missing.png")).size(), 1);
    // The lookup uses the address as written in the img tag, not the resolved one. The answer is
    // the undecoded PNG file, since a decoded image would give an empty byte array.
    const QVariant image = pane.document()->resource(QTextDocument::ImageResource,
                                                     QUrl(QStringLiteral("/img/logo.png")));
    QCOMPARE(image.toByteArray(), png());
    QVERIFY(!pane.isLoading());
}

void TestWebPane::laterNavigationWins()
{
    http->setReply(QStringLiteral("/slow.htm"), [] {
        HttpFixture::Reply r = HttpFixture::answer(QByteArray("<p>slow</p>"));
        r.silenceMs = 400;
        return r;
    }());
    WebPane pane(fetcher, "GB18030");
    pane.navigate(http->url(QStringLiteral("/slow.htm")));
    QVERIFY(pane.isLoading()); // navigate returned while the host was still silent
    // The request must have reached the host before the second navigation starts. Otherwise the
    // slow load might be dropped before it was sent, and no late reply would ever put the pane to
    // the test.
    QTRY_COMPARE(http->requestsTo(QStringLiteral("/slow.htm")).size(), 1);
    QVERIFY(load(pane, http->url(QStringLiteral("/utf8.htm"))));
    // That nothing happens is what is tested: the slow reply (400 ms after the request) has
    // arrived by now, and nothing tells that it was dropped, so the wait has to be long.
    QTest::qWait(700);
    QCOMPARE(pane.toPlainText().trimmed(), QStringLiteral("公告栏"));
}

void TestWebPane::anyBrowserCanShowPagesAndLinksOpenOutside()
{
    QTextBrowser browser;
    WebPageLoader* loader = WebPageLoader::attach(&browser, fetcher, "GB18030");
    // Attaching twice to one browser gives back the first loader instead of adding a second one
    // that would also react to links.
    QCOMPARE(WebPageLoader::attach(&browser, fetcher, "GB18030"), loader);
    QStringList opened;
    loader->setLinkOpener([&](const QUrl& url) { opened << url.toString(); });
    QSignalSpy finished(loader, &WebPageLoader::loadFinished);
    loader->navigate(http->url(QStringLiteral("/plain.htm")));
    QVERIFY(finished.wait(15000));
    QCOMPARE(browser.toPlainText().trimmed(), QStringLiteral("新闻公告"));

    // A click is imitated by emitting the browser's own signal. news/1.htm resolves against
    // /plain.htm to /news/1.htm and reaches the opener; the file address does not, so one entry is
    // left.
    Q_EMIT browser.anchorClicked(QUrl(QStringLiteral("news/1.htm")));
    Q_EMIT browser.anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    QCOMPARE(opened, QStringList{http->url(QStringLiteral("/news/1.htm"))});
}

QTEST_MAIN(TestWebPane)
#include "test_webpane.moc"
