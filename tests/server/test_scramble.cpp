#include "backend/digests.h"
#include "common/textsplit.h"
#include "refserver/replytext.h"
#include "refserver/scramble.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <lumvex/buildconfig.h>

using namespace lumvex;
using namespace lumvex::refserver;

// The server's scramblers against the client's decoders: whatever the server sends must
// come back byte for byte, at every length.
class TestScramble : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void addressRoundTrip_data();
    void addressRoundTrip();
    void credentialRoundTrip_data();
    void credentialRoundTrip();
    void everyLengthAndByteRoundTrips();
    void unswapInvertsSwapRound();
};

namespace {

const QRegularExpression kBase64Only(QStringLiteral("^[A-Za-z0-9+/]*$"));

QByteArray randomBytes(int length, QRandomGenerator& random)
{
    QByteArray bytes(length, '\0');
    for (char& b : bytes)
        b = char(random.bounded(256));
    return bytes;
}

} // namespace

void TestScramble::addressRoundTrip_data()
{
    QTest::addColumn<QString>("address");
    for (const char* a : {"1.2.3.4", "127.0.0.1", "127.10.1.7", "10.0.0.10", "192.168.100.200",
                          "255.255.255.255", "a", "vpn.example", "hk01.lumvex-line.example.net",
                          "x.y", "line-with-a-rather-long-host-name.service.lumvex.example"})
        QTest::newRow(a) << QString::fromLatin1(a);
}

void TestScramble::addressRoundTrip()
{
    QFETCH(QString, address);
    const QString scrambled = ScrambleB(address.toLatin1());
    QVERIFY2(kBase64Only.match(scrambled).hasMatch(), qPrintable(scrambled));
    QCOMPARE(DescrambleB(scrambled), address);
    // It survives the line entry: the first ","-field of the value.
    Line line;
    line.address = address;
    line.onlineRate = QStringLiteral("5%");
    QCOMPARE(DescrambleB(
                 SplitIntoSlots<5>(LineEntry(line, Language::Simplified), QStringLiteral(","))[0]),
             address);
}

void TestScramble::credentialRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QStringLiteral("Hk05#pass");
    QTest::newRow("one character") << QStringLiteral("x");
    QTest::newRow("empty") << QString();
    QTest::newRow("specials") << QStringLiteral("a&b=c+d %e*#<>[]");
    QTest::newRow("chinese") << QStringLiteral("线路密码05");
    QTest::newRow("chinese short") << QStringLiteral("密");
    QTest::newRow("mixed long") << QStringLiteral("长密码-with-Chinese-汉字-and-ASCII-0123456789-"
                                                  "abcdefghijklmnopqrstuvwxyz-ABCDEFGHIJKLMNOP");
}

void TestScramble::credentialRoundTrip()
{
    QFETCH(QString, text);
    // Credentials travel as bytes of the back end's encoding, one character per byte.
    const QByteArray bytes = EncodeForBackend(text);
    const QString expected = QString::fromLatin1(bytes);

    const QString password = ScrambleA(bytes);
    QVERIFY2(kBase64Only.match(password).hasMatch(), qPrintable(password));
    QCOMPARE(DescrambleA(password), expected);

    QCOMPARE(Base64Text(Base64Text(EncodeDialName(bytes))), expected);

    // Both pieces come back out of a separator-A reply the way the client splits it.
    const QString reply =
        EncodeDialName("name") + QLatin1String(config::kIpcheckSeparatorA) + password;
    const auto pieces = SplitIntoSlots<5>(reply, QLatin1String(config::kIpcheckSeparatorA));
    QCOMPARE(DescrambleA(pieces[1]), expected);
}

void TestScramble::everyLengthAndByteRoundTrips()
{
    // Short texts are where the swap pieces run out (below 2n characters); random bytes
    // cover values above 127 and the zero byte.
    QRandomGenerator random(20240611);
    for (int length = 0; length <= 80; ++length) {
        for (int round = 0; round < 5; ++round) {
            const QByteArray bytes = randomBytes(length, random);
            const QString expected = QString::fromLatin1(bytes);
            QCOMPARE(DescrambleB(ScrambleB(bytes)), expected);
            QCOMPARE(DescrambleA(ScrambleA(bytes)), expected);
        }
    }
}

void TestScramble::unswapInvertsSwapRound()
{
    QRandomGenerator random(7);
    for (int n = 1; n <= 8; ++n) {
        for (int length = 0; length <= 3 * n + 4; ++length) {
            const QByteArray bytes = randomBytes(length, random);
            QCOMPARE(SwapRound(QString::fromLatin1(UnswapRound(bytes, n)), n),
                     QString::fromLatin1(bytes));
        }
    }
}

QTEST_GUILESS_MAIN(TestScramble)
#include "test_scramble.moc"
