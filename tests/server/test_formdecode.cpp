/*
 * Feeds raw bytes to ParseForm and ParseQuery and compares the maps they return. The two cut their
 * input differently: a form is cut only where an expected field name starts, so "&" and "="
 * survive inside a value, while a query is cut at its ampersands. Both undo percent-encoding and
 * give no map at all when it is malformed.
 */
#include "refserver/formdecode.h"

#include <QTest>

using namespace lumvex::refserver;

// Reading the client's form bodies and queries, where "&", "=" and "+" stay unencoded.
class TestFormDecode : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void form_data();
    void form();
    void query_data();
    void query();
};

using Fields = QMap<QString, QString>;

void TestFormDecode::form_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<Fields>("fields");
    const auto login = [](const QString& user, const QString& password) {
        return Fields{{QStringLiteral("UserID"), user}, {QStringLiteral("Upassword"), password}};
    };
    QTest::newRow("plain") << QByteArray("UserID=demo&Upassword=demo123") << true
                           << login("demo", "demo123");
    // The value of Upassword runs to the end of the body, as "&b=" starts no expected field, and
    // "+" is not turned into a space.
    QTest::newRow("& = + kept in a value")
        << QByteArray("UserID=demo&Upassword=a&b=c+d") << true << login("demo", "a&b=c+d");
    // UserID has been read by then, so its second appearance belongs to the password.
    QTest::newRow("value that looks like a field")
        << QByteArray("UserID=demo&Upassword=x&UserID=y") << true << login("demo", "x&UserID=y");
    // Escapes become bytes first and the bytes are then read as UTF-8: %E6%B1%89 is the one
    // character 汉, %20 the space.
    QTest::newRow("space and chinese percent-encoded")
        << QByteArray("UserID=hanzi&Upassword=%E6%B1%89%E5%AD%97%20%E5%AF%86%E7%A0%81") << true
        << login("hanzi", QStringLiteral("汉字 密码"));
    QTest::newRow("encoded specials")
        << QByteArray("UserID=u&Upassword=%2A%23%25%3C%3E%5B%5D") << true << login("u", "*#%<>[]");
    QTest::newRow("empty values") << QByteArray("UserID=&Upassword=") << true << login("", "");
    QTest::newRow("other order") << QByteArray("Upassword=p&UserID=u") << true << login("u", "p");
    QTest::newRow("missing field") << QByteArray("UserID=demo") << false << Fields{};
    QTest::newRow("empty body") << QByteArray() << false << Fields{};
    // Text ahead of the first expected field is refused, not skipped, even though both fields
    // follow.
    QTest::newRow("unknown first field")
        << QByteArray("user=demo&UserID=demo&Upassword=x") << false << Fields{};
    // A percent sign without two hex digits after it is an error and is not kept as a plain
    // character; a real one has to arrive as %25.
    QTest::newRow("lone percent") << QByteArray("UserID=demo&Upassword=50%") << false << Fields{};
    QTest::newRow("bad hex") << QByteArray("UserID=demo&Upassword=%zz") << false << Fields{};
    // C4 opens a two-byte sequence in UTF-8, but E3 cannot continue it. The next row sends the
    // same bytes unescaped, so the check has to cover both ways in.
    QTest::newRow("not UTF-8") << QByteArray("UserID=demo&Upassword=%C4%E3") << false << Fields{};
    QTest::newRow("raw bytes not UTF-8")
        << QByteArray("UserID=demo&Upassword=\xC4\xE3") << false << Fields{};
}

void TestFormDecode::form()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    // QFETCH is a macro, and the comma in QMap<QString, QString> would split its argument; the
    // alias Fields avoids that.
    QFETCH(Fields, fields);
    // Both fields have to be present, but the order of this list does not bind the body, as the
    // row "other order" shows.
    const QStringList names{QStringLiteral("UserID"), QStringLiteral("Upassword")};
    QString error;
    const auto got = ParseForm(body, names, names, &error);
    QCOMPARE(got.has_value(), ok);
    // The comparison above has returned on a mismatch, so got holds a map whenever ok is true.
    if (ok)
        QCOMPARE(*got, fields);
    else
        QVERIFY(!error.isEmpty());
}

void TestFormDecode::query_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<Fields>("params");
    // The empty piece between the two ampersands adds no field and is no error.
    QTest::newRow("doubled ampersand")
        << QByteArray("viewstr=ab12cd34&&viewuser=demo") << true
        << Fields{{QStringLiteral("viewstr"), QStringLiteral("ab12cd34")},
                  {QStringLiteral("viewuser"), QStringLiteral("demo")}};
    QTest::newRow("encoded user") << QByteArray("viewstr=1&&viewuser=%E5%BC%A0") << true
                                  << Fields{{QStringLiteral("viewstr"), QStringLiteral("1")},
                                            {QStringLiteral("viewuser"), QStringLiteral("张")}};
    QTest::newRow("first of repeated wins")
        << QByteArray("viewuser=a&viewuser=b") << true
        << Fields{{QStringLiteral("viewuser"), QStringLiteral("a")}};
    // A name with no "=" counts as present with an empty value.
    QTest::newRow("name without value")
        << QByteArray("viewstr") << true << Fields{{QStringLiteral("viewstr"), QString()}};
    // G is no hex digit, so the whole query is refused.
    QTest::newRow("bad percent") << QByteArray("viewuser=%G1") << false << Fields{};
}

void TestFormDecode::query()
{
    QFETCH(QByteArray, query);
    QFETCH(bool, ok);
    QFETCH(Fields, params);
    QString error;
    const auto got = ParseQuery(query, &error);
    QCOMPARE(got.has_value(), ok);
    if (ok)
        QCOMPARE(*got, params);
}

QTEST_GUILESS_MAIN(TestFormDecode)
#include "test_formdecode.moc"
