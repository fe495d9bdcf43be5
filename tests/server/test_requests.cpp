/*
 * Starts one RefServerFixture for the whole run, sends it hand-built requests or requests made by
 * the client's own code, and checks both the reply and the server's log. The log is cleared before
 * each test function and each data row, so the record positions and counts in the checks begin at
 * zero. Raw requests go through RawExchange, RawPost and RawGet, which let a row send bytes that a
 * well-behaved client would not. The last test goes through PostForm instead, after changing the
 * stored password through the fixture's logic.
 */
#include "backend/formencoding.h"
#include "backend/http.h"
#include "rawhttp.h"
#include "refserverfixture.h"

#include <QTest>

using namespace lumvex;
using namespace lumvex::refserver;
using lumvex::test::RawExchange;
using lumvex::test::RawGet;
using lumvex::test::RawPost;
using lumvex::test::RefServerFixture;

// What the server does with what it is sent: malformed requests are refused and recorded,
// every request is recorded as it arrived, and the client's own requests are understood.
class TestRequests : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void malformed_data();
    void malformed();
    void recordsWhatWasSent();
    void clientFormsAreUnderstood_data();
    void clientFormsAreUnderstood();

private:
    // Made in initTestCase and not in a constructor, so that a failed start is reported as a test
    // failure.
    std::unique_ptr<RefServerFixture> m_backend;
};

void TestRequests::initTestCase()
{
    m_backend = std::make_unique<RefServerFixture>(RefServerFixture::smallFixture());
    // When this fails, Qt Test runs none of the test functions, so they may all assume a running
    // server.
    QVERIFY2(m_backend->start(), qPrintable(m_backend->error()));
}

void TestRequests::init()
{
    // Qt Test calls init() before each data row too; without this the check for exactly one record
    // in malformed() would fail from the second row on.
    m_backend->log().clear();
}

namespace {

// Puts the body in as it is, without escaping, so a row can send broken escapes. Content-Length is
// the byte count: "a=1" gives 3.
QByteArray post(const QByteArray& path, const QByteArray& body)
{
    return "POST " + path +
           " HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\n"
           "Content-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The target is not checked or escaped either, which is how "%ZZ" gets to the server.
QByteArray get(const QByteArray& target)
{
    return "GET " + target + " HTTP/1.0\r\n\r\n";
}

const QByteArray kLogin = "/sysadmin/useradmin/userchecklumvex81.php";

} // namespace

void TestRequests::malformed_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("endpoint"); // as recorded
    // Upassword is the missing field.
    QTest::newRow("missing field") << post(kLogin, "UserID=alice") << 400 << "usercheck";
    // Both expected fields are present and well formed, so only the extra one in front can cause
    // the refusal.
    QTest::newRow("unknown field first")
        << post(kLogin, "user=alice&UserID=alice&Upassword=x") << 400 << "usercheck";
    // G is not a hexadecimal digit.
    QTest::newRow("bad escape") << post(kLogin, "UserID=alice&Upassword=%G0") << 400 << "usercheck";
    // The body ends after one digit of the escape, so a decoder must check the length before it
    // reads two.
    QTest::newRow("escape cut short")
        << post(kLogin, "UserID=alice&Upassword=ab%4") << 400 << "usercheck";
    // The escapes themselves are valid, but the bytes FF and FE never occur in UTF-8, so this
    // fails one step later than the two rows above.
    QTest::newRow("not UTF-8") << post(kLogin, "UserID=alice&Upassword=%FF%FE") << 400
                               << "usercheck";
    QTest::newRow("heartbeat without onlinetime")
        << post("/sysadmin/useradmin/statuschecklumvex81.php",
                "serverip=1&userpeerip=2&clientip=3&uniqueid=4&username=alice&xmitdata=5"
                "&recvdata=6")
        << 400 << "statuscheck";
    // 23 bytes of field text plus 102400 of password make 102423. The Content-Length is correct
    // and the fields are complete, leaving the size as the reason for the refusal.
    QTest::newRow("body over the limit")
        << post(kLogin, "UserID=alice&Upassword=" + QByteArray(100 * 1024, 'x')) << 400
        << "usercheck";
    QTest::newRow("line list without user")
        << get("/sysadmin/useradmin/vpnlistlumvex81.php?viewstr=12345678") << 400 << "vpnlist";
    QTest::newRow("bad escape in the path") << get("/lumvexclient/%ZZ.htm") << 400 << "";
    // With a wrong method the path is still recognised, so the endpoint is recorded along with the
    // 405. An unknown path gets 404 and an empty endpoint.
    QTest::newRow("form endpoint fetched") << get(kLogin) << 405 << "usercheck";
    QTest::newRow("page posted") << post("/lumvexclient/news.htm", "a=1") << 405 << "news";
    QTest::newRow("unknown path") << get("/sysadmin/useradmin/adminlumvex81.php") << 404 << "";
    // The "_en" ending is accepted for usercheck, as recordsWhatWasSent() shows, so endings have
    // to be matched per endpoint.
    QTest::newRow("no language variant for ipcheck")
        << post("/sysadmin/useradmin/ipchecklumvex81_en.php", "serverip=1") << 404 << "";
    // Even input without a request line must leave a record, with an empty endpoint.
    QTest::newRow("not HTTP") << QByteArray("HELLO\r\n\r\n") << 400 << "";
}

void TestRequests::malformed()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(QString, endpoint);
    const QString host = m_backend->host(ListenerRole::Service);
    QCOMPARE(RawExchange(host, request).status, status);

    // Taken before the second request below, so that one does not count.
    const auto records = m_backend->log().all();
    // QCOMPARE leaves the function on failure, which keeps records[0] from being read in an empty
    // list.
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].status, status);
    QCOMPARE(records[0].endpoint, endpoint);

    // The server goes on answering.
    QCOMPARE(RawPost(host, kLogin, "UserID=alice&Upassword=secret1").status, 200);
}

void TestRequests::recordsWhatWasSent()
{
    const QString service = m_backend->host(ListenerRole::Service);
    // The "&" and "=" inside the password are sent bare. The server must take all that follows
    // "Upassword=" as the value and then decode %E5%AF%86 to one character, giving "a&b=密" and not
    // a third field named b.
    const QByteArray body = "UserID=alice&Upassword=a&b=%E5%AF%86";
    RawPost(service, "/sysadmin/useradmin/userchecklumvex81_en.php", body);
    // The doubled "&" and the needless escape %61 (the letter a) must stay in the recorded target,
    // while the decoded field reads "alice".
    const QByteArray target = "/sysadmin/useradmin/flushvpnlistlumvex81_tw.php?viewstr=00000000"
                              "&&viewuser=%61lice";
    // Goes to the other listener; both write to the same log, in order of arrival.
    RawGet(m_backend->host(ListenerRole::Fallback), target);

    const auto records = m_backend->log().all();
    QCOMPARE(records.size(), 2);
    const RecordedRequest& login = records[0];
    QCOMPARE(login.listener, QStringLiteral("service"));
    QCOMPARE(login.endpoint, QStringLiteral("usercheck"));
    QCOMPARE(login.method, QByteArray("POST"));
    QCOMPARE(login.target, QByteArray("/sysadmin/useradmin/userchecklumvex81_en.php"));
    QCOMPARE(login.version, QByteArray("HTTP/1.0"));
    QCOMPARE(login.header("user-agent"), QByteArray("Mozilla/3.0 (compatible; Indy Library)"));
    QCOMPARE(login.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(login.body, body);
    QCOMPARE(login.fields.value(QStringLiteral("Upassword")), QStringLiteral("a&b=密"));
    QCOMPARE(login.status, 200);

    const RecordedRequest& list = records[1];
    QCOMPARE(list.listener, QStringLiteral("fallback"));
    QCOMPARE(list.target, target);
    // The two helpers' requests carry different HTTP versions, so the version has to be recorded
    // per request.
    QCOMPARE(list.version, QByteArray("HTTP/1.1"));
    QCOMPARE(list.fields.value(QStringLiteral("viewuser")), QStringLiteral("alice"));
    QVERIFY(list.sequence > login.sequence);

    // The line written for the record file carries the same.
    const QByteArray line = login.toJsonLine();
    // One record is one line; a raw line break would split it in two.
    QVERIFY(!line.contains('\n'));
    QVERIFY(line.contains("\"bodyBase64\":\"" + body.toBase64() + '"'));
}

void TestRequests::clientFormsAreUnderstood_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("ampersand, equals, plus") << QStringLiteral("a&b=c+d");
    // A reader that looked for the last "Upassword=" would return just "y".
    QTest::newRow("looks like the next field") << QStringLiteral("x&Upassword=y");
    QTest::newRow("space and chinese") << QStringLiteral("汉字 密码");
    QTest::newRow("escaped characters") << QStringLiteral("*#%<>[]");
    // Each of these is one byte in Latin-1 but two in UTF-8 (é is C3 A9), so a mix-up of the two
    // encodings shows here.
    QTest::newRow("code 128 and above") << QString::fromUtf16(u"\u0080\u00e9\u00ff");
}

void TestRequests::clientFormsAreUnderstood()
{
    // The client's encoder and HTTP layer, against the server's reading.
    QFETCH(QString, password);
    // The account must exist, as the pointer is used unchecked. The new password stays in the
    // fixture until the next row replaces it.
    m_backend->logic().update(
        [&](Fixture& f) { f.account(QStringLiteral("alice"))->password = password; });
    const QString url =
        QStringLiteral("http://") + m_backend->host(ListenerRole::Service) + QLatin1String(kLogin);
    const auto reply = PostForm(url,
                                {{QStringLiteral("UserID"), QStringLiteral("alice")},
                                 {QStringLiteral("Upassword"), password}},
                                2000);
    // A request without a result becomes "<failed>", which cannot equal the expected text, so it
    // shows up as an ordinary mismatch.
    QCOMPARE(reply.value_or(QStringLiteral("<failed>")), QStringLiteral("到期时间：2030-01-01"));
    QCOMPARE(m_backend->log().all().last().version, QByteArray("HTTP/1.0"));
}

QTEST_GUILESS_MAIN(TestRequests)
#include "test_requests.moc"
