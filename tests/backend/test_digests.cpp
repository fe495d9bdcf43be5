#include "backend/digests.h"

#include <QRegularExpression>
#include <QTest>

using namespace lumvex;

class TestDigests : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void md5Hex_data();
    void md5Hex();
    void base64Text_data();
    void base64Text();
    void base64BytesAbove127StayOneCharacter();
    void swapRoundShortTexts();
    void viewTokenShapeAndSensitivity();
    void digestChainIsStable();
};

void TestDigests::md5Hex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hex");
    QTest::newRow("empty") << ""
                           << "d41d8cd98f00b204e9800998ecf8427e";
    QTest::newRow("ascii") << "abc"
                           << "900150983cd24fb0d6963f7d28e17f72";
    // UTF-8 bytes of 中文 (e4 b8 ad e6 96 87), not UTF-16 code units.
    QTest::newRow("chinese") << QStringLiteral("中文") << "a7bac2239fcdcb3a067903d8077c4a07";
}

void TestDigests::md5Hex()
{
    QFETCH(QString, text);
    QFETCH(QString, hex);
    QCOMPARE(Md5Hex(text), hex);
}

void TestDigests::base64Text_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("full groups") << "YWJjZGVm"
                                 << "abcdef";
    QTest::newRow("one pad") << "YWJjZA=="
                             << "abcd";
    QTest::newRow("one pad, two chars") << "YWJjZGU="
                                        << "abcde";
    QTest::newRow("unpadded remainder 2") << "YWJjZA"
                                          << "abcd";
    QTest::newRow("unpadded remainder 3") << "YWJjZGU"
                                          << "abcde";
    QTest::newRow("remainder 1 ignored") << "YWJjZ"
                                         << "abc";
    QTest::newRow("empty") << ""
                           << "";
    // Characters outside the alphabet (a CJK one, a "=" inside) count as "A".
    const QChar zeroDigits[] = {QChar(0x60), QChar(0x00), QChar(0x23)};
    QTest::newRow("foreign characters") << QStringLiteral("Y中=j") << QString(zeroDigits, 3);
}

void TestDigests::base64Text()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(Base64Text(in), out);
}

void TestDigests::base64BytesAbove127StayOneCharacter()
{
    // "5Lit" is the base64 of the UTF-8 bytes of 中: three characters 0xE4 0xB8 0xAD.
    const QString got = Base64Text(QStringLiteral("5Lit"));
    QCOMPARE(got.size(), 3);
    QCOMPARE(got[0].unicode(), char16_t(0xE4));
    QCOMPARE(got[1].unicode(), char16_t(0xB8));
    QCOMPARE(got[2].unicode(), char16_t(0xAD));
}

void TestDigests::swapRoundShortTexts()
{
    // n = 2: "WWJj" -> "WWJj" cut "WW","Jj","" -> "JjWW" decodes like Base64Text("JjWW").
    QCOMPARE(SwapRound(QStringLiteral("WWJj"), 2), Base64Text(QStringLiteral("JjWW")));
    // Text no longer than n stays as it is before decoding.
    QCOMPARE(SwapRound(QStringLiteral("YWJj"), 4), QStringLiteral("abc"));
    // Text between n and 2n: the short second piece moves in front.
    QCOMPARE(SwapRound(QStringLiteral("WJjY"), 3), QStringLiteral("abc"));
    // A text of several hundred characters: the same pieces.
    const QString longText = QStringLiteral("YWJjZGVmZ2hp").repeated(50) + QStringLiteral("Zg==");
    QCOMPARE(SwapRound(longText, 7),
             Base64Text(longText.mid(7, 7) + longText.left(7) + longText.mid(14)));
}

void TestDigests::viewTokenShapeAndSensitivity()
{
    const auto a = ComputeLoginDigests(QStringLiteral("player1"), QStringLiteral("secret"));
    const auto b = ComputeLoginDigests(QStringLiteral("player2"), QStringLiteral("secret"));
    const auto c = ComputeLoginDigests(QStringLiteral("player1"), QStringLiteral("secreT"));
    static const QRegularExpression hex8(QStringLiteral("^[0-9a-f]{8}$"));
    for (const auto& d : {a, b, c})
        QVERIFY(hex8.match(d.ViewToken).hasMatch());
    QVERIFY(a.ViewToken != b.ViewToken);
    QVERIFY(a.ViewToken != c.ViewToken);
    QCOMPARE(a.UserKey.size(), 32);
    QCOMPARE(a.PassKey.size(), 32);
}

void TestDigests::digestChainIsStable()
{
    // Written out from the definition: T1 = md5(U+P), T2 = md5(T1)[10..32), token = md5(T2)[0..8).
    const QString u = QStringLiteral("用户a"), p = QStringLiteral("p w");
    const auto d = ComputeLoginDigests(u, p);
    const QString t2 = Md5Hex(Md5Hex(u + p)).mid(10);
    QCOMPARE(t2.size(), 22);
    QCOMPARE(d.ViewToken, Md5Hex(t2).left(8));
}

QTEST_APPLESS_MAIN(TestDigests)
#include "test_digests.moc"
