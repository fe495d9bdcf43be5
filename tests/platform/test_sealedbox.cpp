// The protected form of a secret refuses anything but an intact blob under its own key.
#include "platform/linux/sealedbox.h"

#include <QTest>
#include <functional>

using namespace lumvex::platform;

using Tamper = std::function<QByteArray(QByteArray)>;
// Lets Qt Test carry a function as a column value, so each row can bring its own way of damaging a
// blob.
Q_DECLARE_METATYPE(Tamper)

namespace {

// Flips the lowest bit of one byte in a copy; the position must lie within the blob.
QByteArray flipped(QByteArray blob, qsizetype at)
{
    blob[at] = char(blob[at] ^ 0x01);
    return blob;
}

} // namespace

class TestSealedBox : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void alteredBlobIsRefused_data();
    void alteredBlobIsRefused();
};

void TestSealedBox::roundTrip_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::newRow("password") << QByteArrayLiteral("hunter2");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("chinese") << QStringLiteral("密码").toUtf8();
}

void TestSealedBox::roundTrip()
{
    QFETCH(QByteArray, plain);
    const QByteArray key = NewSealKey();
    QCOMPARE(key.size(), kSealKeyBytes);
    const auto blob = Seal(plain, key, SealKeySource::KeyFile);
    QVERIFY(blob);
    QCOMPARE(SealedWith(*blob), SealKeySource::KeyFile);
    // An empty array counts as contained in every array, so the empty row is exempt.
    QVERIFY(plain.isEmpty() || !blob->contains(plain));
    QCOMPARE(Unseal(*blob, key), plain);
    // A key of the wrong length is refused and gives no blob.
    QVERIFY(!Seal(plain, key.left(16), SealKeySource::KeyFile));
}

void TestSealedBox::alteredBlobIsRefused_data()
{
    QTest::addColumn<Tamper>("tamper");
    QTest::addColumn<bool>("headerReadable");
    // Layout: 4 header bytes, 24 nonce bytes, 16 MAC bytes, then the ciphertext.
    QTest::newRow("ciphertext changed")
        << Tamper([](QByteArray b) { return flipped(b, 45); }) << true;
    // By the layout above, 10 falls in the nonce (4 to 27), 30 in the MAC (28 to 43), and 45 is
    // the second ciphertext byte.
    QTest::newRow("nonce changed") << Tamper([](QByteArray b) { return flipped(b, 10); }) << true;
    QTest::newRow("tag changed") << Tamper([](QByteArray b) { return flipped(b, 30); }) << true;
    QTest::newRow("cut short") << Tamper([](QByteArray b) { return b.left(b.size() - 1); }) << true;
    // The four header bytes are intact, yet a header with nothing after it does not count as
    // readable.
    QTest::newRow("header only") << Tamper([](QByteArray b) { return b.left(4); }) << false;
    QTest::newRow("other version")
        << Tamper([](QByteArray b) { return b.replace(2, 1, "\x02"); }) << false;
    QTest::newRow("unknown key source")
        << Tamper([](QByteArray b) { return b.replace(3, 1, "\x07"); }) << false;
    // Sixty bytes are longer than a real blob of this password (4 + 24 + 16 + 7 = 51), so length
    // alone cannot be the reason for refusal.
    QTest::newRow("not ours") << Tamper([](QByteArray) { return QByteArray(60, 'x'); }) << false;
    QTest::newRow("empty") << Tamper([](QByteArray) { return QByteArray(); }) << false;
}

void TestSealedBox::alteredBlobIsRefused()
{
    QFETCH(Tamper, tamper);
    QFETCH(bool, headerReadable);
    const QByteArray key = NewSealKey();
    const QByteArray blob = *Seal(QByteArrayLiteral("hunter2"), key, SealKeySource::KeyFile);
    const QByteArray altered = tamper(blob);
    // SealedWith needs no key, so it still answers for a damaged body; Unseal must refuse every
    // row.
    QCOMPARE(SealedWith(altered).has_value(), headerReadable);
    QVERIFY(!Unseal(altered, key));
    // Intact, but sealed under another key.
    QVERIFY(!Unseal(blob, NewSealKey()));
}

QTEST_GUILESS_MAIN(TestSealedBox)
#include "test_sealedbox.moc"
