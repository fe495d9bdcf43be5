/*
 * Exercises the account endpoints of the demo back end over real HTTP. The tests send raw form
 * bodies to a listener chosen by role, decode the reply and compare it with the short codes or
 * localized texts expected. One RefServerFixture serves the whole class, so accounts created,
 * passwords changed and settings updated in one test are still there in the next. Where the reply
 * is not enough, tests look into the server's state or its request log.
 */
#include "backend/digests.h"
#include "common/textsplit.h"
#include "rawhttp.h"
#include "refserverfixture.h"

#include <QStringDecoder>
#include <QTest>
#include <lumvex/buildconfig.h>

using namespace lumvex;
using namespace lumvex::refserver;
using lumvex::test::RawGet;
using lumvex::test::RawPost;
using lumvex::test::RefServerFixture;

// Discovery, login, registration and password change against the demo back end over HTTP,
// with bodies as the client encodes them.
class TestAccounts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void discovery_data();
    void discovery();
    void login_data();
    void login();
    void registrationCreatesAnAccount();
    void registrationRefused_data();
    void registrationRefused();
    void passwordChange_data();
    void passwordChange();
    void changedPasswordTakesEffect();

private:
    // Returns the decoded reply. The language selects the endpoint's path, and with it the
    // language of texts such as the expiry date.
    QString post(ListenerRole role, const QString& endpoint, const QByteArray& body,
                 Language language = Language::Simplified);

    std::unique_ptr<RefServerFixture> m_backend;
};

namespace {

// Replies come in the back end's own encoding, whereas the percent escapes in the request bodies
// are UTF-8, so the two directions must not be mixed up.
QString fromBackend(const QByteArray& bytes)
{
    QStringDecoder decoder(config::kBackendEncoding);
    return decoder.decode(bytes);
}

// Arguments are pasted in as they are, so callers must percent-encode them first. Mobile, email,
// QQ and address are always empty, which leaves fullName as the only contact detail: passing it
// empty makes a registration without any.
QByteArray registrationBody(const QByteArray& user, const QByteArray& password,
                            const QByteArray& confirm, const QByteArray& fullName)
{
    return "UserID=" + user + "&Upassword=" + password + "&Upassword2=" + confirm +
           "&User_True=" + fullName +
           "&User_Mobile=&Email_Address=&User_QQ=&User_Address=&usersid=S-1-5-21-1"
           "&usermac=00-11-22-33-44-55&userpcname=desk&userosname=Debian%20GNU/Linux%2012";
}

} // namespace

void TestAccounts::initTestCase()
{
    m_backend = std::make_unique<RefServerFixture>();
    QVERIFY2(m_backend->start(), qPrintable(m_backend->error()));
}

QString TestAccounts::post(ListenerRole role, const QString& endpoint, const QByteArray& body,
                           Language language)
{
    const auto r =
        RawPost(m_backend->host(role), EndpointPath(endpoint, language).toLatin1(), body);
    // Putting the status into the result makes the caller's comparison fail with a readable value,
    // for example "<status 404>", instead of an empty reply.
    if (r.status != 200)
        return QStringLiteral("<status %1>").arg(r.status);
    return fromBackend(r.body);
}

void TestAccounts::discovery_data()
{
    QTest::addColumn<ListenerRole>("role");
    QTest::addColumn<QStringList>("list");
    // An empty list makes the server answer with the address it saw the client come from.
    const QStringList none;
    const QStringList two{QStringLiteral("203.0.113.25"), QStringLiteral("198.51.100.37")};
    QTest::newRow("primary check host") << ListenerRole::Primary << none;
    QTest::newRow("fallback check host") << ListenerRole::Fallback << none;
    QTest::newRow("a list of local addresses") << ListenerRole::Primary << two;
}

void TestAccounts::discovery()
{
    QFETCH(ListenerRole, role);
    QFETCH(QStringList, list);
    // Replaces the list for the running server; each row sets its own, so nothing is left over
    // from the row before.
    m_backend->logic().update([&list](Fixture& f) { f.discovery.localAddresses = list; });
    const auto r = RawGet(m_backend->host(role), "/sysadmin/useradmin/netchecklumvex81.php");
    QCOMPARE(r.status, 200);
    const QString body = fromBackend(r.body);
    // Every field and piece non-empty, or the client's split shifts the positions.
    const QStringList fields = SplitPieces(body, QStringLiteral("|"));
    QCOMPARE(fields.size(), 5);
    for (const QString& f : fields)
        QVERIFY2(!f.isEmpty(), qPrintable(body));
    const auto addresses = SplitIntoSlots<5>(fields[0], QStringLiteral("-"));
    if (list.isEmpty()) {
        QCOMPARE(addresses[0], QStringLiteral("127.0.0.1")); // the client as the server saw it
    } else {
        // The list's addresses in turn, from the first again after the last.
        QStringList answers{addresses[0]};
        // Together with the first request this makes three answers. With two addresses they must
        // run X, Y, X; the check accepts either one as X, so it does not matter where the rotation
        // stood.
        for (int i = 0; i < 2; ++i) {
            const auto next =
                RawGet(m_backend->host(role), "/sysadmin/useradmin/netchecklumvex81.php");
            // The address ends at the first "-" of the whole body, so there is no need to cut the
            // reply at "|" first.
            answers << SplitIntoSlots<5>(fromBackend(next.body), QStringLiteral("-"))[0];
        }
        QVERIFY2(list.contains(answers[0]) && answers[1] != answers[0] && answers[2] == answers[0],
                 qPrintable(answers.join(u' ')));
    }
    QCOMPARE(addresses[1], QStringLiteral("127.0.0.1"));
    const auto version = SplitIntoSlots<5>(fields[1], QStringLiteral("-"));
    QCOMPARE(version[0], QStringLiteral("8.1"));
    QCOMPARE(version[3], QStringLiteral("60000"));
    QCOMPARE(fields[2], m_backend->host(ListenerRole::Service));
    // Cuts at the opening bracket and then at the closing one; the first piece left is the bare
    // download address.
    const QString url = SplitIntoSlots<5>(SplitIntoSlots<5>(fields[3], QStringLiteral("("))[0],
                                          QStringLiteral(")"))[0];
    QCOMPARE(url, QStringLiteral("http://%1/download/lumvex82.exe")
                      .arg(m_backend->host(ListenerRole::Service)));
}

void TestAccounts::login_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Language>("language");
    QTest::addColumn<QString>("reply");
    QTest::newRow("normal, simplified")
        << QByteArray("UserID=demo&Upassword=demo123") << Language::Simplified
        << QStringLiteral("到期时间：2027-12-31");
    QTest::newRow("normal, english")
        << QByteArray("UserID=demo&Upassword=demo123") << Language::English
        << QStringLiteral("Expiry date: 2027-12-31");
    QTest::newRow("normal, traditional")
        << QByteArray("UserID=demo&Upassword=demo123") << Language::Traditional
        << QStringLiteral("到期時間：2027-12-31");
    // The codes error, expire and useup are the same in each language tried here; the expiry texts
    // are the ones that are translated.
    QTest::newRow("wrong password") << QByteArray("UserID=demo&Upassword=demo124")
                                    << Language::English << QStringLiteral("error");
    QTest::newRow("unknown account") << QByteArray("UserID=nobody&Upassword=demo123")
                                     << Language::Simplified << QStringLiteral("error");
    QTest::newRow("empty user name") << QByteArray("UserID=&Upassword=demo123")
                                     << Language::Simplified << QStringLiteral("error");
    QTest::newRow("expired") << QByteArray("UserID=expired&Upassword=expired123")
                             << Language::Simplified << QStringLiteral("expire");
    QTest::newRow("used up") << QByteArray("UserID=usedup&Upassword=usedup123")
                             << Language::Traditional << QStringLiteral("useup");
    // The password is judged before the account's state: a wrong one gives error even for a
    // used-up account, so useup is told only to someone who knows the password.
    QTest::newRow("used up, wrong password") << QByteArray("UserID=usedup&Upassword=x")
                                             << Language::Simplified << QStringLiteral("error");
    // The escapes are the UTF-8 bytes of the characters with %20 between them, so the server must
    // decode them before it compares passwords.
    QTest::newRow("chinese password with a space")
        << QByteArray("UserID=hanzi&Upassword=%E6%B1%89%E5%AD%97%20%E5%AF%86%E7%A0%81")
        << Language::English << QStringLiteral("Expiry date: 2027-01-01");
}

void TestAccounts::login()
{
    QFETCH(QByteArray, body);
    QFETCH(Language, language);
    QFETCH(QString, reply);
    QCOMPARE(post(ListenerRole::Service, QStringLiteral("usercheck"), body, language), reply);
}

void TestAccounts::registrationCreatesAnAccount()
{
    const QByteArray body = registrationBody("newbie7", "pass%20word", "pass%20word", "%E5%BC%A0");
    QCOMPARE(post(ListenerRole::Account, QStringLiteral("user_self_new_save"), body),
             QStringLiteral("ok"));
    // Logging in with the new name shows that the account was really stored and starts with a
    // trial period.
    QCOMPARE(post(ListenerRole::Service, QStringLiteral("usercheck"),
                  "UserID=newbie7&Upassword=pass%20word", Language::English),
             QStringLiteral("New account, 3 days' trial"));
    // The same body a second time is refused with 2, the code for a name already taken.
    QCOMPARE(post(ListenerRole::Account, QStringLiteral("user_self_new_save"), body),
             QStringLiteral("2"));
    const auto recorded = m_backend->log().forEndpoint(QStringLiteral("user_self_new_save"));
    // Guards the calls to last() below, which need a list that is not empty.
    QVERIFY(!recorded.isEmpty());
    QCOMPARE(recorded.last().fields.value(QStringLiteral("User_True")), QStringLiteral("张"));
    // The log holds decoded values: %20 has become a space, and the slash sent unescaped is
    // unchanged.
    QCOMPARE(recorded.last().fields.value(QStringLiteral("userosname")),
             QStringLiteral("Debian GNU/Linux 12"));
}

void TestAccounts::registrationRefused_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("reply");
    // Each row breaks a single condition, so its code can be traced to that condition: 2 for a
    // taken name, 1 for closed registration, 0 for invalid input.
    QTest::newRow("name taken") << registrationBody("demo", "abcdef", "abcdef", "x") << false
                                << "2";
    QTest::newRow("registration stopped")
        << registrationBody("fresh1", "abcdef", "abcdef", "x") << true << "1";
    // Five characters, one fewer than the passwords in the other rows.
    QTest::newRow("short password")
        << registrationBody("fresh2", "abcde", "abcde", "x") << false << "0";
    QTest::newRow("passwords differ")
        << registrationBody("fresh3", "abcdef", "abcdeg", "x") << false << "0";
    QTest::newRow("no contact") << registrationBody("fresh4", "abcdef", "abcdef", "") << false
                                << "0";
    QTest::newRow("name not letters and digits")
        << registrationBody("fresh%205", "abcdef", "abcdef", "x") << false << "0";
}

void TestAccounts::registrationRefused()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, closed);
    QFETCH(QString, reply);
    // Set from the row each time, so a row does not depend on what the previous one left. It is
    // opened again below because the server is shared.
    m_backend->logic().update([closed](Fixture& f) { f.registrationOpen = !closed; });
    QCOMPARE(post(ListenerRole::Account, QStringLiteral("user_self_new_save"), body), reply);
    m_backend->logic().update([](Fixture& f) { f.registrationOpen = true; });
}

void TestAccounts::passwordChange_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("reply");
    // A wrong old password and an unknown account get the same code 1; a new password that is not
    // acceptable gets 0.
    QTest::newRow("wrong old password")
        << QByteArray("UserID=demo&Upassword=nope&Upassword1=abcdef&Upassword2=abcdef") << "1";
    QTest::newRow("unknown account")
        << QByteArray("UserID=ghost&Upassword=demo123&Upassword1=abcdef&Upassword2=abcdef") << "1";
    QTest::newRow("new password too short")
        << QByteArray("UserID=demo&Upassword=demo123&Upassword1=abcde&Upassword2=abcde") << "0";
    // The two differ only in the case of the last letter, so the comparison must be
    // case-sensitive.
    QTest::newRow("confirmation differs")
        << QByteArray("UserID=demo&Upassword=demo123&Upassword1=abcdef&Upassword2=abcdeF") << "0";
}

void TestAccounts::passwordChange()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, reply);
    QCOMPARE(post(ListenerRole::Account, QStringLiteral("mypass_save"), body), reply);
    // Whatever the row sent, demo must keep its password. The login rows rely on it, and so does
    // the next row here, which has to give the right old password to reach the later checks.
    QCOMPARE(m_backend->logic().account(QStringLiteral("demo"))->password,
             QStringLiteral("demo123"));
}

void TestAccounts::changedPasswordTakesEffect()
{
    // The new password a&b=c+1 goes out unescaped. Splitting at every & would give Upassword1 the
    // value "a" and a stray field b, and ordinary form decoding would turn + into a space. The
    // server has to keep the whole text, which the login and the token below confirm. This test
    // leaves vip with the new password.
    QCOMPARE(post(ListenerRole::Service, QStringLiteral("mypass_save"),
                  "UserID=vip&Upassword=vip12345&Upassword1=a&b=c+1&Upassword2=a&b=c+1"),
             QStringLiteral("ok"));
    QCOMPARE(
        post(ListenerRole::Service, QStringLiteral("usercheck"), "UserID=vip&Upassword=vip12345"),
        QStringLiteral("error"));
    QCOMPARE(post(ListenerRole::Service, QStringLiteral("usercheck"),
                  "UserID=vip&Upassword=a&b=c+1", Language::English),
             QStringLiteral("VIP expiry date: 2028-06-30"));

    // The line list token follows the password too.
    const auto list = [this](const QString& password) {
        // The token is computed from name and password as a client would do it, so it matches only
        // if the server holds exactly the same password text.
        const QString token = ComputeLoginDigests(QStringLiteral("vip"), password).ViewToken;
        return RawGet(m_backend->host(ListenerRole::Service),
                      "/sysadmin/useradmin/vpnlistlumvex81.php?viewstr=" + token.toLatin1() +
                          "&&viewuser=vip")
            .body;
    };
    // A token made from the old password is answered with an empty body, so the body alone tells
    // acceptance from refusal.
    QVERIFY(list(QStringLiteral("vip12345")).isEmpty());
    QVERIFY(!list(QStringLiteral("a&b=c+1")).isEmpty());
}

QTEST_GUILESS_MAIN(TestAccounts)
#include "test_accounts.moc"
