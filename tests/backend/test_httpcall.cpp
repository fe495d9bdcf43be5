// The event-driven request: it ends as the blocking engine's request ends (answer, error
// status, redirect, silence past the read time-out, no server), without waiting anywhere,
// and a call whose context goes first is abandoned.
#include "backend/httpcall.h"
#include "httpfixture.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace lumvex;
using lumvex::test::HttpFixture;

namespace {

// The headers the client sent (the fixture adds the peer's address and port).
HttpFixture::HeaderList SentHeaders(const HttpFixture::Request& request)
{
    HttpFixture::HeaderList sent;
    for (const auto& header : request.headers) {
        if (!header.first.startsWith("REMOTE_"))
            sent.append(header);
    }
    return sent;
}

} // namespace

class TestHttpCall : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { m_server = std::make_unique<HttpFixture>(); }

    void endsAsTheBlockingRequestEnds_data();
    void endsAsTheBlockingRequestEnds();
    void returnsAtOnceAndTheLoopRuns();
    void abandonedWithItsContext();

private:
    std::unique_ptr<HttpFixture> m_server;
};

void TestHttpCall::endsAsTheBlockingRequestEnds_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("post");
    QTest::newRow("answer") << "/answer" << false;
    QTest::newRow("answer to a form post") << "/answer" << true;
    QTest::newRow("slow within the read time-out") << "/slow" << false;
    QTest::newRow("error status") << "/error" << false;
    QTest::newRow("redirect") << "/from" << false;
    QTest::newRow("silent past the read time-out") << "/silent" << true;
    QTest::newRow("dropped connection") << "/drop" << false;
}

void TestHttpCall::endsAsTheBlockingRequestEnds()
{
    QFETCH(QString, path);
    QFETCH(bool, post);
    HttpFixture::Reply slow = HttpFixture::answer("late but fine");
    slow.silenceMs = 200;
    m_server->setReply(QStringLiteral("/answer"), HttpFixture::answer("hello"));
    m_server->setReply(QStringLiteral("/slow"), slow);
    m_server->setReply(QStringLiteral("/error"), HttpFixture::answer("broken", 500));
    m_server->setReply(QStringLiteral("/from"), HttpFixture::redirect("/answer"));
    m_server->setReply(QStringLiteral("/silent"), HttpFixture::silent());
    m_server->setReply(QStringLiteral("/drop"), HttpFixture::drop());
    constexpr int kReadTimeoutMs = 600;
    const QString url = m_server->url(path);
    const HttpRequest request = post ? HttpRequest::formPost(url, "a=1", kReadTimeoutMs)
                                     : HttpRequest::pageFetch(url, kReadTimeoutMs);

    const HttpResult blocking = PerformRequest(request);
    QObject context;
    std::optional<HttpResult> result;
    StartRequest(request, &context, [&](const HttpResult& r) { result = r; });
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);

    QCOMPARE(result->ok, blocking.ok);
    QCOMPARE(result->status, blocking.status);
    QCOMPARE(result->body, blocking.body);
    QCOMPARE(result->contentType, blocking.contentType);
    QCOMPARE(result->finalUrl, blocking.finalUrl);
    QCOMPARE(result->error, blocking.error);
    // Both attempts reached the server alike.
    const auto requests = m_server->requestsTo(path);
    QVERIFY(requests.size() >= 2);
    QCOMPARE(requests.last().method, requests.first().method);
    QCOMPARE(requests.last().version, requests.first().version);
    QCOMPARE(SentHeaders(requests.last()), SentHeaders(requests.first()));
    QCOMPARE(requests.last().body, requests.first().body);
}

void TestHttpCall::returnsAtOnceAndTheLoopRuns()
{
    HttpFixture::Reply slow = HttpFixture::answer("outer");
    slow.silenceMs = 400;
    m_server->setReply(QStringLiteral("/slow"), slow);
    m_server->setReply(QStringLiteral("/inner"), HttpFixture::answer("inner"));

    QObject context;
    QString outer;
    QString inner;
    int ticks = 0;
    QTimer timer;
    timer.setInterval(20);
    connect(&timer, &QTimer::timeout, this, [&] {
        // A handler that starts a request of its own while the first one runs.
        if (++ticks == 2)
            StartRequest(HttpRequest::pageFetch(m_server->url(QStringLiteral("/inner"))), &context,
                         [&](const HttpResult& r) { inner = QString::fromUtf8(r.body); });
    });
    timer.start();
    StartRequest(HttpRequest::pageFetch(m_server->url(QStringLiteral("/slow")), 5000), &context,
                 [&](const HttpResult& r) { outer = QString::fromUtf8(r.body); });
    // Nothing has ended yet: the call did not wait.
    QVERIFY(outer.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(outer, QStringLiteral("outer"), 10000);
    timer.stop();
    // The inner request, started later, ended first.
    QCOMPARE(inner, QStringLiteral("inner"));
    QVERIFY2(ticks > 5, qPrintable(QString::number(ticks)));
}

void TestHttpCall::abandonedWithItsContext()
{
    HttpFixture::Reply slow = HttpFixture::answer("too late");
    slow.silenceMs = 300;
    m_server->setReply(QStringLiteral("/slow"), slow);
    bool ran = false;
    auto context = std::make_unique<QObject>();
    QPointer<HttpCall> call =
        StartRequest(HttpRequest::pageFetch(m_server->url(QStringLiteral("/slow")), 5000),
                     context.get(), [&](const HttpResult&) { ran = true; });
    QTRY_COMPARE(m_server->requestsTo(QStringLiteral("/slow")).size(), 1);
    context.reset();
    QVERIFY(call.isNull());
    QTest::qWait(600);
    QVERIFY(!ran);
}

QTEST_MAIN(TestHttpCall)
#include "test_httpcall.moc"
