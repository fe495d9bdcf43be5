/*
 * Pins down byte by byte how a form value, and a list of fields, is encoded for a POST body. The
 * rule is not the usual form encoding: &, = and + pass through unchanged and a space becomes %20,
 * so a general URL encoder cannot be put in its place.
 */
#include "backend/formencoding.h"

#include <QTest>

using namespace lumvex;

class TestFormEncoding : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void value_data();
    void value();
    void fieldsKeepTheirOrder();
};

void TestFormEncoding::value_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("encoded");

    QTest::newRow("letters and digits") << "Abc019xyz" << QByteArray("Abc019xyz");
    QTest::newRow("& = + sent as they are") << "a&b=c+d" << QByteArray("a&b=c+d");
    QTest::newRow("space") << "a b" << QByteArray("a%20b");
    QTest::newRow("controls") << QStringLiteral("\t\r\n") << QByteArray("%09%0D%0A");
    QTest::newRow("the seven reserved characters")
        << "*#%<>[]" << QByteArray("%2A%23%25%3C%3E%5B%5D");
    QTest::newRow("other punctuation as is")
        << "!\"$'(),-./:;?@\\^_`{|}~" << QByteArray("!\"$'(),-./:;?@\\^_`{|}~");
    QTest::newRow("Chinese in UTF-8") << QStringLiteral("密码") << QByteArray("%E5%AF%86%E7%A0%81");
    // The choice is made per character, not per byte: U+0080 is C2 80 in UTF-8 and goes out raw,
    // while U+0081 is C2 81 and goes out as %C2%81.
    QTest::newRow("code 128 is the last one sent as is")
        << QStringLiteral("\u007F\u0080\u0081") << QByteArray("\x7F\xC2\x80%C2%81");
    // A QString holds this character as two UTF-16 units, which must be joined before encoding to
    // give these four bytes.
    QTest::newRow("outside the basic plane")
        << QStringLiteral("\U0001F600") << QByteArray("%F0%9F%98%80");
    QTest::newRow("empty") << "" << QByteArray();
}

void TestFormEncoding::value()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, encoded);
    QCOMPARE(EncodeFormValue(value), encoded);
}

void TestFormEncoding::fieldsKeepTheirOrder()
{
    const FormFields fields{{QStringLiteral("UserID"), QStringLiteral("")},
                            {QStringLiteral("Upassword"), QStringLiteral("p w&=+")},
                            {QStringLiteral("checkcode"), QStringLiteral("ab")}};
    // An empty value still sends its name and the equals sign; an empty list gives an empty body.
    QCOMPARE(EncodeFormFields(fields), QByteArray("UserID=&Upassword=p%20w&=+&checkcode=ab"));
    QCOMPARE(EncodeFormFields({}), QByteArray());
}

QTEST_APPLESS_MAIN(TestFormEncoding)
#include "test_formencoding.moc"
