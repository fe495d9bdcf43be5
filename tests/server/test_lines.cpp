/*
 * Plays the client against a running reference server: computes tokens and check codes from user
 * and password, sends raw requests, and takes the replies apart with the splitting and
 * descrambling helpers. Expected values come from the demo fixture or from the data rows. One
 * server serves all the tests and only its log is emptied between them, so whatever else it
 * remembers, such as how many heartbeats an account has sent, carries over; the heartbeat rows
 * therefore use a different account each.
 */
#include "backend/digests.h"
#include "common/textsplit.h"
#include "rawhttp.h"
#include "refserver/replytext.h"
#include "refserverfixture.h"

#include <QStringDecoder>
#include <QTest>
#include <lumvex/buildconfig.h>

using namespace lumvex;
using namespace lumvex::refserver;
using lumvex::test::RawGet;
using lumvex::test::RawPost;
using lumvex::test::RefServerFixture;

// Line list, authorisation, heartbeat and stop report, pages: the replies the client parses,
// read back the way the client reads them.
class TestLines : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void lineList_data();
    void lineList();
    void lineListRefused_data();
    void lineListRefused();
    void ipcheck_data();
    void ipcheck();
    void heartbeat_data();
    void heartbeat();
    void heartbeatSwitchedAtRunTime();
    void pages();

private:
    QString service() const { return m_backend->host(ListenerRole::Service); }
    std::unique_ptr<RefServerFixture> m_backend;
};

namespace {

// Bytes that do not fit the encoding turn into replacement characters instead of raising an error,
// so they show up as a failed comparison.
QString fromBackend(const QByteArray& bytes)
{
    QStringDecoder decoder(config::kBackendEncoding);
    return decoder.decode(bytes);
}

// Names travel to the server as UTF-8, so 张 becomes %E5%BC%A0, although replies come back in the
// back end's encoding.
QByteArray percent(const QString& value)
{
    return value.toUtf8().toPercentEncoding();
}

// Builds the request target of a list call. The token depends on both user and password, and the
// doubled ampersand is part of the query form that ParseQuery has to accept.
QByteArray listTarget(const QString& endpoint, Language language, const QString& user,
                      const QString& password)
{
    const QString token = ComputeLoginDigests(user, password).ViewToken;
    return EndpointPath(endpoint, language).toLatin1() + "?viewstr=" + token.toLatin1() +
           "&&viewuser=" + percent(user);
}

// Chains three steps: digests from user and password, two check keys from the digests, one code
// from the keys. A different password therefore leads to a different code.
QString checkCode(const QString& user, const QString& password)
{
    const LoginDigests d = ComputeLoginDigests(user, password);
    const CheckKeys k = ComputeCheckKeys(d.UserKey, d.PassKey);
    return ComputeCheckCode(k.CheckKeyA, k.CheckKeyB);
}

// Dial credentials as the connect command takes them from the reply; the texts carry one
// byte per character, in the back end's encoding.
struct Dial
{
    QString user;
    QString password; // empty: the account's own
};

// Reads a reply in one of two forms. If separator A yields a second part, the first part is the
// user and the second the password. Otherwise the second part after separator B is the user alone.
// A text with neither separator, such as "error", leaves that part empty and gives an empty user.
Dial interpret(const QString& reply)
{
    const QString sepA = QLatin1String(config::kIpcheckSeparatorA);
    const QString sepB = QLatin1String(config::kIpcheckSeparatorB);
    // toLatin1() turns each character back into the byte it stands for, and those bytes are then
    // decoded. Without this step a Chinese password would come out as a row of Latin-1 characters.
    const auto bytesText = [](const QString& t) { return fromBackend(t.toLatin1()); };
    // The array has five entries however few parts the reply has; absent parts are empty, so a[1]
    // can be read at once.
    const auto a = SplitIntoSlots<5>(reply, sepA);
    // The two parts are packed differently: the user is Base64 applied twice, the password goes
    // through DescrambleA.
    if (!a[1].isEmpty())
        return {bytesText(Base64Text(Base64Text(a[0]))), bytesText(DescrambleA(a[1]))};
    return {bytesText(Base64Text(Base64Text(SplitIntoSlots<5>(reply, sepB)[1]))), {}};
}

} // namespace

void TestLines::initTestCase()
{
    // Built without a fixture argument; the tests expect it to serve the same content as
    // Fixture::demo().
    m_backend = std::make_unique<RefServerFixture>();
    QVERIFY2(m_backend->start(), qPrintable(m_backend->error()));
}

void TestLines::init()
{
    // The tests count log entries exactly, so requests of an earlier row must not remain.
    m_backend->log().clear();
}

// The language decides both the path that is requested and the names expected in the reply. The
// rows cover three languages and both list endpoints.
void TestLines::lineList_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<Language>("language");
    QTest::newRow("first fill") << "vpnlist" << Language::Simplified;
    QTest::newRow("first fill, english") << "vpnlist" << Language::English;
    QTest::newRow("refresh, traditional") << "flushvpnlist" << Language::Traditional;
}

void TestLines::lineList()
{
    QFETCH(QString, endpoint);
    QFETCH(Language, language);
    const auto r = RawGet(service(), listTarget(endpoint, language, "demo", "demo123"));
    QCOMPARE(r.status, 200);

    // Walk the INI text alongside the fixture: sections are areas, keys are lines.
    QStringList rows = fromBackend(r.body).split(QStringLiteral("\r\n"));
    // Drops blank rows, including the one that follows a final line break, so that the index meets
    // only sections and keys.
    rows.removeAll(QString());
    const Fixture demo = Fixture::demo();
    // Advances by one for each area and each line. value() gives an empty string past the end, so
    // a reply that is too short fails a comparison instead of reading out of range.
    qsizetype i = 0;
    for (const Area& area : demo.areas) {
        QCOMPARE(rows.value(i++), u'[' + area.name.in(language) + u']');
        for (const Line& line : area.lines) {
            const QString row = rows.value(i++);
            // The name ends at the first "="; any later one belongs to the value.
            const qsizetype eq = row.indexOf(u'=');
            QCOMPARE(row.left(eq), line.name.in(language));
            const QString value = row.mid(eq + 1);
            // A raw entry is sent as it stands, possibly empty, and has no parts to take apart.
            if (line.rawEntry) {
                QCOMPARE(value, *line.rawEntry);
                continue;
            }
            // The value has five parts split by commas: scrambled address, online rate, marknum, a
            // pair split by "|", and the mode key. With "3|2" as the fourth part, q[0] is the
            // status "3" and q[1] the mode "2".
            const auto p = SplitIntoSlots<5>(value, QStringLiteral(","));
            const auto q = SplitIntoSlots<5>(p[3], QStringLiteral("|"));
            QCOMPARE(DescrambleB(p[0]), line.address);
            QCOMPARE(p[1], line.onlineRate);
            QCOMPARE(p[2], line.marknum);
            QCOMPARE(q[0], line.l2tpStatus);
            QCOMPARE(q[1], line.mode);
            QCOMPARE(p[4], line.modeKey.in(language));
        }
    }
    // Fails if the reply holds rows beyond those of the fixture.
    QCOMPARE(i, rows.size());
    const auto recorded = m_backend->log().forEndpoint(endpoint);
    QCOMPARE(recorded.size(), 1);
    QCOMPARE(recorded[0].fields.value(QStringLiteral("viewuser")), QStringLiteral("demo"));
}

// Two kinds of refusal: a well-formed request with wrong credentials gets status 200 and an empty
// body, a malformed or incomplete one gets 400.
void TestLines::lineListRefused_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<int>("status");
    const QString demoToken = ComputeLoginDigests("demo", "demo123").ViewToken;
    // The token is valid for vip, so the row shows that it has to match the account named in
    // viewuser.
    QTest::newRow("another account's token")
        << "viewstr=" + ComputeLoginDigests("vip", "vip12345").ViewToken.toLatin1() +
               "&&viewuser=demo"
        << 200;
    QTest::newRow("unknown account")
        << "viewstr=" + demoToken.toLatin1() + "&&viewuser=demo2" << 200;
    QTest::newRow("no user") << "viewstr=" + demoToken.toLatin1() << 400;
    QTest::newRow("no token") << QByteArray("viewuser=demo") << 400;
    // "%E" has one hex digit where two are needed, so the query cannot be decoded at all.
    QTest::newRow("bad escape") << QByteArray("viewstr=x&&viewuser=%E") << 400;
}

void TestLines::lineListRefused()
{
    QFETCH(QByteArray, query);
    QFETCH(int, status);
    const auto r = RawGet(service(), "/sysadmin/useradmin/vpnlistlumvex81.php?" + query);
    QCOMPARE(r.status, status);
    if (status == 200)
        QCOMPARE(r.body, QByteArray());
}

// The reply column picks the check made in ipcheck(); the two dial columns count only where it
// says "dial".
void TestLines::ipcheck_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("serverip");
    QTest::addColumn<bool>("goodCode");
    QTest::addColumn<QString>("reply"); // "token", "empty", "error" or "dial"
    QTest::addColumn<QString>("dialUser");
    QTest::addColumn<QString>("dialPassword");
    QTest::newRow("check token") << "demo"
                                 << "demo123"
                                 << "127.10.1.4" << true << "token"
                                 << ""
                                 << "";
    QTest::newRow("line credentials") << "demo"
                                      << "demo123"
                                      << "127.10.1.5" << true << "dial"
                                      << "hk05dial"
                                      << "Hk05#pass";
    QTest::newRow("chinese line password") << "demo"
                                           << "demo123"
                                           << "127.10.2.4" << true << "dial"
                                           << "tw04dial"
                                           << "台湾04密码";
    // Same address as the row "line credentials", but vip has an entry of its own for this line,
    // which has to win over the line's hk05dial.
    QTest::newRow("account's own line credentials, by name") << "vip"
                                                             << "vip12345"
                                                             << "127.10.1.5" << true << "dial"
                                                             << "vip_hk05"
                                                             << "线路密码05";
    QTest::newRow("account's own line credentials, by address") << "vip"
                                                                << "vip12345"
                                                                << "127.10.4.5" << true << "dial"
                                                                << "vip_kr05"
                                                                << "Vip kr05 pass";
    // Only a user name comes back, which takes the second path through interpret(); the empty
    // password stands for the account's own.
    QTest::newRow("name only") << "demo"
                               << "demo123"
                               << "127.10.1.6" << true << "dial"
                               << "hk06name"
                               << "";
    QTest::newRow("empty reply") << "demo"
                                 << "demo123"
                                 << "127.10.2.5" << true << "empty"
                                 << ""
                                 << "";
    QTest::newRow("wrong check code") << "demo"
                                      << "demo123"
                                      << "127.10.1.5" << false << "error"
                                      << ""
                                      << "";
    // The check code is computed from the same wrong password and fits it, so the refusal has to
    // come from the password itself.
    QTest::newRow("wrong password") << "demo"
                                    << "demo124"
                                    << "127.10.1.5" << true << "error"
                                    << ""
                                    << "";
    QTest::newRow("unknown line") << "demo"
                                  << "demo123"
                                  << "127.99.0.1" << true << "error"
                                  << ""
                                  << "";
}

void TestLines::ipcheck()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, serverip);
    QFETCH(bool, goodCode);
    QFETCH(QString, reply);
    QFETCH(QString, dialUser);
    QFETCH(QString, dialPassword);
    // A bad code is made from the password "other", so it is well formed and wrong only in value.
    const QString code = goodCode ? checkCode(user, password) : checkCode(user, "other");
    // Values go in without percent-encoding, which works because the users and passwords sent here
    // are plain ASCII; a row with other characters would need percent().
    const QByteArray body = "serverip=" + serverip.toLatin1() + "&username=" + user.toLatin1() +
                            "&Upassword=" + password.toLatin1() + "&checkcode=" + code.toLatin1();
    const auto r = RawPost(service(), "/sysadmin/useradmin/ipchecklumvex81.php", body);
    // Refusals also come with status 200, so only the body tells the outcomes apart.
    QCOMPARE(r.status, 200);
    const QString text = fromBackend(r.body);
    if (reply == QLatin1String("token")) {
        QCOMPARE(text, QLatin1String(config::kIpcheckToken));
    } else if (reply == QLatin1String("empty")) {
        QCOMPARE(text, QString());
    } else if (reply == QLatin1String("error")) {
        QCOMPARE(text, QStringLiteral("error"));
        QCOMPARE(interpret(text).user, QString()); // the client's "cannot query" path
    } else {
        const Dial dial = interpret(text);
        QCOMPARE(dial.user, dialUser);
        QCOMPARE(dial.password, dialPassword);
    }
}

// Each list gives the answers in order, one heartbeat per entry, and its last entry is also what
// the stop report has to return.
void TestLines::heartbeat_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("replies"); // to successive heartbeats
    const QString over = QLatin1String(config::kOverLimitReplyCode);
    const QString expired = QLatin1String(config::kExpiredReplyCode);
    const QString usedUp = QLatin1String(config::kUsedUpReplyCode);
    QTest::newRow("normal") << "demo" << QStringList{"ok", "ok", "ok"};
    QTest::newRow("expired") << "expired" << QStringList{expired, expired};
    // The first report is still accepted and the limit shows from the second on, so the server has
    // to count reports per account.
    QTest::newRow("over the limit from the second report")
        << "limited" << QStringList{"ok", over, over};
    QTest::newRow("used up from the third report") << "quota" << QStringList{"ok", "ok", usedUp};
    // A report for an account that does not exist is answered like a normal one.
    QTest::newRow("unknown account") << "nobody" << QStringList{"ok"};
}

void TestLines::heartbeat()
{
    QFETCH(QString, user);
    QFETCH(QStringList, replies);
    // Ends in an open "onlinetime=", so the loop only has to append a number.
    const QByteArray report = "serverip=127.10.1.1&userpeerip=127.0.0.1&clientip=10.8.0.2"
                              "&uniqueid=2024061112345678901234&username=" +
                              user.toLatin1() + "&xmitdata=1024&recvdata=4096&onlinetime=";
    // The times sent are 4000, 20000 and 36000 for a list of three.
    for (qsizetype i = 0; i < replies.size(); ++i) {
        const auto r = RawPost(service(), "/sysadmin/useradmin/statuschecklumvex81.php",
                               report + QByteArray::number(4000 + i * 16000));
        QCOMPARE(r.status, 200);
        QCOMPARE(fromBackend(r.body), replies[i]);
    }
    // The stop report answers by the same state and is recorded with its own fields.
    const auto stop =
        RawPost(service(), "/sysadmin/useradmin/stopchecklumvex81.php",
                "serverip=127.10.1.1&clientip=127.0.0.1&uniqueid=20240611123456789"
                "01234&username=" +
                    user.toLatin1() + "&xmitdata=2048&recvdata=8192&onlinetime=90000");
    // The stop report follows the heartbeats: for quota it is the fourth report and still answers
    // with the used-up code.
    QCOMPARE(fromBackend(stop.body), replies.last());

    const auto beats = m_backend->log().forEndpoint(QStringLiteral("statuscheck"));
    QCOMPARE(beats.size(), replies.size());
    QCOMPARE(beats.last().fields.value(QStringLiteral("clientip")), QStringLiteral("10.8.0.2"));
    // Works out the last time that was sent: 4000 + 2 * 16000 = 36000 for three replies, 4000 for
    // one.
    QCOMPARE(beats.last().fields.value(QStringLiteral("onlinetime")),
             QString::number(4000 + (replies.size() - 1) * 16000));
    const auto stops = m_backend->log().forEndpoint(QStringLiteral("stopcheck"));
    QCOMPARE(stops.size(), 1);
    QCOMPARE(stops[0].fields.value(QStringLiteral("recvdata")), QStringLiteral("8192"));
}

void TestLines::heartbeatSwitchedAtRunTime()
{
    // Sends one heartbeat for vip and returns the decoded answer. The clientip is left empty,
    // which the server has to accept.
    const auto beat = [this] {
        return fromBackend(RawPost(service(), "/sysadmin/useradmin/statuschecklumvex81.php",
                                   "serverip=127.10.1.2&userpeerip=127.0.0.1&clientip=&uniqueid=1"
                                   "&username=vip&xmitdata=0&recvdata=0&onlinetime=1")
                               .body);
    };
    QCOMPARE(beat(), QStringLiteral("ok"));
    // The last argument lets one more report pass before the new reply starts: the next beat is
    // "ok", the one after it is over the limit.
    m_backend->logic().setHeartbeatReply(QStringLiteral("vip"), HeartbeatReply::OverLimit, 1);
    QCOMPARE(beat(), QStringLiteral("ok"));
    QCOMPARE(beat(), QLatin1String(config::kOverLimitReplyCode));
    // None takes the override away, and it also leaves vip in its normal state on the shared
    // server.
    m_backend->logic().setHeartbeatReply(QStringLiteral("vip"), HeartbeatReply::None);
    QCOMPARE(beat(), QStringLiteral("ok"));
}

void TestLines::pages()
{
    // The same charset has to appear in the HTTP header and in the page's own meta tag, as a
    // client may go by either.
    const QString declared = QStringLiteral("charset=") + QLatin1String(config::kBackendEncoding);
    for (const char* page : {"top", "maintop", "news", "right", "usercentre"}) {
        const auto r = RawGet(m_backend->host(ListenerRole::Web),
                              QByteArray("/lumvexclient/") + page + ".htm");
        QCOMPARE(r.status, 200);
        QVERIFY(QString::fromLatin1(r.header("Content-Type")).contains(declared));
        const QString html = fromBackend(r.body);
        QVERIFY(html.contains(QStringLiteral("content=\"text/html; ") + declared));
        const Page expected = Fixture::demo().pages.value(QLatin1String(page));
        // The page name is the failure message, since one loop covers all the pages.
        QVERIFY2(html.contains(expected.body), page);
        // Sent in the back end's encoding, not as UTF-8.
        QVERIFY(r.body.contains(EncodeForBackend(expected.body)));
        // Holds only for a body with some non-ASCII text: plain ASCII has the same bytes in both
        // encodings, and this check would then fail.
        QVERIFY(!r.body.contains(expected.body.toUtf8()));
    }
}

QTEST_GUILESS_MAIN(TestLines)
#include "test_lines.moc"
