/*
 * Checks the fixture reader from both sides without starting a server. The demo has to pass its
 * own validation and contain the special kinds of line, account and page that are counted or
 * looked up here. A table of faulty JSON texts then has to be refused, each with a message that
 * points at the mistake.
 */
#include "refserver/fixture.h"

#include <QTest>

using namespace lumvex::refserver;

// The fixture format: the bundled demo reads and holds what the demo promises; mistakes in
// a fixture are refused with a message instead of producing replies the client misreads.
class TestFixture : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void demoFixture();
    void refused_data();
    void refused();
};

void TestFixture::demoFixture()
{
    const Fixture demo = Fixture::demo();
    QCOMPARE(demo.validate(), QString());
    QVERIFY(demo.areas.size() >= 5);
    // Each comparison below adds 1 when true. Only lower bounds are asserted, so the demo can grow
    // without a change here.
    int lines = 0, relays = 0, pptpOnly = 0, l2tpOnly = 0, emptyEntries = 0;
    for (const Area& area : demo.areas) {
        QVERIFY(!area.name.en.isEmpty());
        for (const Line& l : area.lines) {
            ++lines;
            relays += l.mode == QLatin1String("2") && !l.modeKey.zh.isEmpty();
            pptpOnly += l.l2tpStatus == QLatin1String("2");
            l2tpOnly += l.l2tpStatus == QLatin1String("3");
            // rawEntry is optional: a line without one is not counted, a line whose entry is
            // present but empty is.
            emptyEntries += l.rawEntry && l.rawEntry->isEmpty();
            // Lines may lack an address, but one that is given has to be a loopback address, so
            // that using a demo line stays on this machine.
            if (!l.address.isEmpty())
                QVERIFY2(l.address.startsWith(QLatin1String("127.")), qPrintable(l.address));
        }
    }
    QVERIFY(lines >= 30);
    QVERIFY(relays > 0 && pptpOnly > 0 && l2tpOnly > 0 && emptyEntries > 0);

    const Account* demoAccount = demo.account(QStringLiteral("demo"));
    // QVERIFY leaves the function on failure, so the pointer is not followed when the account is
    // absent.
    QVERIFY(demoAccount);
    QCOMPARE(demoAccount->password, QStringLiteral("demo123"));
    QCOMPARE(demo.account(QStringLiteral("expired"))->state, AccountState::Expired);
    // Login state and heartbeat reply are separate fields; an expired account has to carry both.
    QCOMPARE(demo.account(QStringLiteral("expired"))->heartbeat, HeartbeatReply::Expired);
    QCOMPARE(demo.account(QStringLiteral("usedup"))->state, AccountState::UsedUp);
    QVERIFY(!demo.account(QStringLiteral("vip"))->lineCredentials.isEmpty());
    // TestLines::pages looks up the same five names with value(), which yields a default Page for
    // a missing name instead of failing.
    for (const char* page : {"top", "maintop", "news", "right", "usercentre"})
        QVERIFY(demo.pages.contains(QLatin1String(page)));
}

void TestFixture::refused_data()
{
    QTest::addColumn<QByteArray>("json");
    // Text the error message has to contain: the offending word or the path of the field.
    QTest::addColumn<QString>("mentions");
    QTest::newRow("not json") << QByteArray("{") << "JSON";
    QTest::newRow("unknown key") << QByteArray(R"({"acounts": []})") << "acounts";
    QTest::newRow("unknown state")
        << QByteArray(R"({"accounts": [{"name": "a", "password": "b", "state": "gone"}]})")
        << "gone";
    QTest::newRow("twice the same account")
        << QByteArray(R"({"accounts": [{"name": "a"}, {"name": "a"}]})") << "twice";
    QTest::newRow("empty discovery field")
        << QByteArray(R"({"discovery": {"version": ""}})") << "discovery.version";
    // The hyphen separates discovery fields, so "60-000" would be read as two of them, "60" and
    // "000".
    QTest::newRow("separator inside a discovery field")
        << QByteArray(R"({"discovery": {"heartbeatMs": "60-000"}})") << "discovery.heartbeatMs";
    // The first address is acceptable, so a check that stopped after it would miss the second.
    QTest::newRow("separator inside a listed local address")
        << QByteArray(R"({"discovery": {"localAddresses": ["1.2.3.4", "5-6"]}})")
        << "discovery.localAddresses";
    QTest::newRow("local addresses not a list")
        << QByteArray(R"({"discovery": {"localAddresses": "1.2.3.4"}})") << "localAddresses";
    // {service} in the download URL stands for the host, which carries its parentheses into the
    // URL. The text is escaped by hand because its )" would end a raw string early.
    QTest::newRow("parenthesis in the host that goes into the download URL")
        << QByteArray(
               "{\"discovery\": {\"serviceHost\": \"a(b)\", \"downloadUrl\": \"{service}\"}}")
        << "discovery.serviceHost";
    QTest::newRow("line without address")
        << QByteArray(R"({"areas": [{"name": "A", "lines": [{"name": "L"}]}]})") << "address";
    QTest::newRow("unknown ipcheck reply")
        << QByteArray(R"({"areas": [{"name": "A", "lines": [{"name": "L", "address": "127.0.0.1",
                        "ipcheck": "maybe"}]}]})")
        << "maybe";
    QTest::newRow("fault on an unknown endpoint")
        << QByteArray(R"({"faults": [{"endpoint": "login", "reply": "empty"}]})") << "login";
    // The endpoint is a known one here, so the refusal has to come from the listener name.
    QTest::newRow("fault on an unknown listener")
        << QByteArray(R"({"faults": [{"endpoint": "usercheck", "listener": "main"}]})") << "main";
}

void TestFixture::refused()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, mentions);
    QString error;
    QVERIFY(!Fixture::fromJson(json, &error));
    // Makes sure the text was refused for the expected reason and not for some other mistake in
    // it.
    QVERIFY2(error.contains(mentions), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestFixture)
#include "test_fixture.moc"
