#include "backend/http.h"
#include "backend/webfetcher.h"
#include "httpfixture.h"

#include <QElapsedTimer>
#include <QTest>
#include <thread>

using namespace lumvex;
using lumvex::test::HttpFixture;

namespace {

// Generous bound for "returned soon after its read time-out": well above the time-out,
// far below the page time-out a broken idle timer would fall back to.
constexpr qint64 kLateMs = 5000;

const QByteArray kChineseGb18030 = QByteArray::fromHex("d6d0cec4"); // 中文 in GB18030

} // namespace

class TestHttp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();

    void formPostOnTheWire();
    void pageFetchOnTheWire();
    void failures_data();
    void failures();
    void readTimeoutEndsASilentRequest_data();
    void readTimeoutEndsASilentRequest();
    void slowReplyWithinTheTimeOut();
    void redirectCarriesCookiesOfThatClientOnly();
    void repliesAreDecodedFromGb18030();
    void worksOffTheMainThread();
    void webFetcherReportsTypeAndFinalUrl();
    void webFetcherGivesUpWhenCancelled();

private:
    std::unique_ptr<HttpFixture> m_server;
};

void TestHttp::init()
{
    // Qt Test calls init() before each test and each data row, so replies and recorded requests
    // never carry over. The exact request counts below rely on that.
    m_server = std::make_unique<HttpFixture>();
}

void TestHttp::formPostOnTheWire()
{
    m_server->setReply(QStringLiteral("/p.php"), HttpFixture::answer("ok"));
    const FormFields fields{{QStringLiteral("UserID"), QStringLiteral("bob")},
                            {QStringLiteral("Upassword"), QStringLiteral("a b&c")}};
    const std::optional<QString> reply =
        PostForm(m_server->url(QStringLiteral("/p.php")), fields, 2000);
    QCOMPARE(reply, std::optional<QString>(QStringLiteral("ok")));

    // Kept in a named variable because r below refers to an element of this list.
    const auto requests = m_server->requests();
    QCOMPARE(requests.size(), 1);
    const HttpFixture::Request& r = requests.first();
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.version, QByteArray("HTTP/1.0"));
    QCOMPARE(r.header("User-Agent"), QByteArray("Mozilla/3.0 (compatible; Indy Library)"));
    QCOMPARE(r.header("Accept"), QByteArray("text/html, */*"));
    QCOMPARE(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    // The space is escaped but the & inside the password is not, as the form encoding prescribes.
    QCOMPARE(r.body, QByteArray("UserID=bob&Upassword=a%20b&c"));
}

void TestHttp::pageFetchOnTheWire()
{
    m_server->setReply(QStringLiteral("/list.php"), HttpFixture::answer("[area]"));
    const QString target = QStringLiteral("/list.php?viewstr=ab12&&viewuser=bob");
    QCOMPARE(FetchPage(m_server->url(target)), QStringLiteral("[area]"));

    const auto requests = m_server->requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().method, QByteArray("GET"));
    // The target is compared whole, so the doubled && has to reach the server without being tidied
    // into a single one.
    QCOMPARE(requests.first().target, target.toUtf8());
    QCOMPARE(requests.first().header("User-Agent"), QByteArray("iisuser_class"));
}

void TestHttp::failures_data()
{
    QTest::addColumn<HttpFixture::Reply>("reply");
    QTest::addColumn<bool>("ok");

    // PostForm can tell an empty reply from a failure through its optional. FetchPage returns an
    // empty string for both, so this row and the failing ones look alike there.
    QTest::newRow("200 with an empty body") << HttpFixture::answer("") << true;
    // 399 and 400 mark the border: a status below 400 still delivers its body, and from 400 on the
    // body is dropped.
    QTest::newRow("399") << HttpFixture::answer("x", 399) << true;
    QTest::newRow("400") << HttpFixture::answer("bad", 400) << false;
    QTest::newRow("500") << HttpFixture::answer("error", 500) << false;
    QTest::newRow("closed without a reply") << HttpFixture::drop() << false;
    // The cap is inclusive. One byte more fails the request as a whole; the caller does not get a
    // shortened body.
    QTest::newRow("body of exactly the cap")
        << HttpFixture::answer(QByteArray(kMaxReplyBytes, 'a')) << true;
    QTest::newRow("body one byte over the cap")
        << HttpFixture::answer(QByteArray(kMaxReplyBytes + 1, 'a')) << false;
}

void TestHttp::failures()
{
    QFETCH(HttpFixture::Reply, reply);
    QFETCH(bool, ok);
    m_server->setReply(QStringLiteral("/r"), reply);
    const QString url = m_server->url(QStringLiteral("/r"));

    const QString page = FetchPage(url);
    // Bytes and characters can be compared by count because the bodies in these rows are plain
    // ASCII, one character per byte.
    QCOMPARE(page.size(), ok ? qsizetype(reply.body.size()) : 0);
    const std::optional<QString> posted =
        PostForm(url, {{QStringLiteral("a"), QStringLiteral("1")}}, 2000);
    QCOMPARE(posted.has_value(), ok);
    if (ok)
        QCOMPARE(posted->size(), qsizetype(reply.body.size()));
}

void TestHttp::readTimeoutEndsASilentRequest_data()
{
    QTest::addColumn<bool>("post");
    QTest::newRow("page fetch") << false;
    QTest::newRow("form post") << true;
}

void TestHttp::readTimeoutEndsASilentRequest()
{
    QFETCH(bool, post);
    m_server->setReply(QStringLiteral("/silent"), HttpFixture::silent());
    const QString url = m_server->url(QStringLiteral("/silent"));
    constexpr int timeoutMs = 300;

    QElapsedTimer clock;
    clock.start();
    // Both branches come down to whether there was an answer: has_value() for a post, a byte array
    // that is not null for a page fetch.
    const bool answered =
        post ? PostForm(url, {}, timeoutMs).has_value() : !FetchPageBytes(url, timeoutMs).isNull();
    const qint64 elapsed = clock.elapsed();
    QVERIFY(!answered);
    // A timer may fire slightly early, so with a 300 ms time-out anything from 250 ms on is
    // accepted. The lower bound shows that the request really waited and did not fail at once.
    QVERIFY2(elapsed >= timeoutMs - 50, qPrintable(QString::number(elapsed)));
    QVERIFY2(elapsed < kLateMs, qPrintable(QString::number(elapsed)));
}

void TestHttp::slowReplyWithinTheTimeOut()
{
    m_server->setReply(QStringLiteral("/slow"), [] {
        HttpFixture::Reply reply = HttpFixture::answer("late but fine");
        // The server stays quiet for 300 ms, well inside the 2000 ms allowed below, so the wait
        // must not be taken for a failure.
        reply.silenceMs = 300;
        return reply;
    }());
    QCOMPARE(FetchPage(m_server->url(QStringLiteral("/slow")), 2000),
             QStringLiteral("late but fine"));
}

void TestHttp::redirectCarriesCookiesOfThatClientOnly()
{
    m_server->setReply(QStringLiteral("/from"),
                       HttpFixture::redirect("/to", {{"Set-Cookie", "session=s1; Path=/"}}));
    m_server->setReply(QStringLiteral("/to"), HttpFixture::answer("arrived"));

    // One FetchPage call makes both requests. The cookie set by the redirect must be sent with the
    // second, as the bare session=s1 without its Path attribute.
    QCOMPARE(FetchPage(m_server->url(QStringLiteral("/from"))), QStringLiteral("arrived"));
    auto to = m_server->requestsTo(QStringLiteral("/to"));
    QCOMPARE(to.size(), 1);
    QCOMPARE(to.first().header("Cookie"), QByteArray("session=s1"));

    // A new request is a new client: the cookie is gone.
    QCOMPARE(FetchPage(m_server->url(QStringLiteral("/to"))), QStringLiteral("arrived"));
    to = m_server->requestsTo(QStringLiteral("/to"));
    QCOMPARE(to.size(), 2);
    QCOMPARE(to.last().header("Cookie"), QByteArray());
}

void TestHttp::repliesAreDecodedFromGb18030()
{
    m_server->setReply(QStringLiteral("/zh"), HttpFixture::answer(kChineseGb18030 + "|ok"));
    const QString url = m_server->url(QStringLiteral("/zh"));
    QCOMPARE(FetchPage(url), QStringLiteral("中文|ok"));
    // The post and the page fetch must decode alike; reading these bytes as UTF-8 would not give
    // the two Chinese characters.
    QCOMPARE(PostForm(url, {}, 2000), std::optional<QString>(QStringLiteral("中文|ok")));
}

void TestHttp::worksOffTheMainThread()
{
    m_server->setReply(QStringLiteral("/t"), HttpFixture::answer("from a worker"));
    QString body;
    std::thread worker([&] { body = FetchPage(m_server->url(QStringLiteral("/t"))); });
    // While join() blocks the main thread no events are handled there, so both the fetch and the
    // server have to work without its event loop. Joining first also makes it safe to read body
    // afterwards.
    worker.join();
    QCOMPARE(body, QStringLiteral("from a worker"));
}

void TestHttp::webFetcherReportsTypeAndFinalUrl()
{
    HttpFixture::Reply css = HttpFixture::answer("body { color: red }");
    css.contentType = "text/css; charset=gbk";
    m_server->setReply(QStringLiteral("/old.css"), HttpFixture::redirect("/new.css"));
    m_server->setReply(QStringLiteral("/new.css"), css);

    const std::atomic<bool> cancelled{false};
    const WebResource got =
        HttpWebFetcher().fetch(QUrl(m_server->url(QStringLiteral("/old.css"))), cancelled);
    // The body comes back as raw bytes and the type with its charset parameter, so the caller can
    // decode later. finalUrl is the address after the redirect, /new.css, not the one asked for.
    QVERIFY(got.ok);
    QCOMPARE(got.body, css.body);
    QCOMPARE(got.contentType, QByteArray("text/css; charset=gbk"));
    QCOMPARE(got.finalUrl, QUrl(m_server->url(QStringLiteral("/new.css"))));
}

void TestHttp::webFetcherGivesUpWhenCancelled()
{
    m_server->setReply(QStringLiteral("/never"), HttpFixture::silent());
    // The flag is atomic because this thread sets it while the worker reads it. The flag and the
    // result are declared before the thread and outlive it.
    std::atomic<bool> cancelled{false};
    WebResource got;
    QElapsedTimer clock;
    clock.start();
    std::thread worker([&] {
        got = HttpWebFetcher().fetch(QUrl(m_server->url(QStringLiteral("/never"))), cancelled);
    });
    // Cancelled while the request waits for its reply.
    QTRY_COMPARE(m_server->requestsTo(QStringLiteral("/never")).size(), 1);
    // The server has the request by now and will never answer it, so setting the flag must end the
    // fetch. got is read only after join().
    cancelled = true;
    worker.join();
    QVERIFY(!got.ok);
    QVERIFY2(clock.elapsed() < kLateMs, qPrintable(QString::number(clock.elapsed())));
}

QTEST_GUILESS_MAIN(TestHttp)
#include "test_http.moc"
