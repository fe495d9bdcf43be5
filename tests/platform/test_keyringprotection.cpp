// Protection of the remembered password with a key in the Secret Service, and the key
// file used when no Secret Service answers. The test runs its own session bus and its own
// unlocked keyring in temporary folders; nothing of the user's real session is touched.
#include "keyringfixture.h"
#include "platform/linux/keyringprotection.h"
#include "skip.h"

#include <QFile>
#include <QTest>
#include <sys/stat.h>

using namespace lumvex::platform;

namespace {

const QByteArray kPlain = QByteArrayLiteral("s3cret-密码");

mode_t modeOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

class TestKeyringProtection : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void secretServiceHoldsTheKey();
    void hungSecretServiceFallsBackToKeyFile();
    void missingSecretServiceFallsBackToKeyFile();

private:
    KeyringProtection::Settings settings() const;
    QString keyFolder() const { return m_keyring.dataHome() + QStringLiteral("/lumvex"); }
    QString keyFile() const { return keyFolder() + QStringLiteral("/protection.key"); }

    lumvex::test::KeyringFixture m_keyring;
    QByteArray m_serviceBlob; // sealed with the Secret Service's key
};

KeyringProtection::Settings TestKeyringProtection::settings() const
{
    KeyringProtection::Settings s;
    s.keyFolder = keyFolder();
    s.service = QStringLiteral("lumvex-test");
    return s;
}

void TestKeyringProtection::initTestCase()
{
    QString why;
    if (!m_keyring.start(&why))
        lumvex::test::skipTest(why);
    QCOMPARE(DefaultKeyFolder(), keyFolder());
}

void TestKeyringProtection::secretServiceHoldsTheKey()
{
    KeyringProtection protection(settings());
    const auto blob = protection.protect(kPlain);
    QVERIFY(blob);
    QCOMPARE(SealedWith(*blob), SealKeySource::SecretService);
    QVERIFY(!blob->contains(kPlain));
    QVERIFY(!blob->contains(QByteArrayLiteral("s3cret")));
    QVERIFY(!QFile::exists(keyFile()));
    QCOMPARE(protection.unprotect(*blob), kPlain);
    // Two sealings of one text differ (fresh nonce each time).
    QVERIFY(*protection.protect(kPlain) != *blob);

    // The next run of the program finds the same key.
    KeyringProtection nextRun(settings());
    QCOMPARE(nextRun.unprotect(*blob), kPlain);
    m_serviceBlob = *blob;

    // The key of another service's entry does not open it.
    auto other = settings();
    other.service = QStringLiteral("lumvex-other");
    QVERIFY(!KeyringProtection(other).unprotect(*blob));
}

void TestKeyringProtection::hungSecretServiceFallsBackToKeyFile()
{
    QVERIFY(!m_serviceBlob.isEmpty());
    m_keyring.pauseKeyring();

    KeyringProtection protection(settings());
    const auto blob = protection.protect(kPlain);
    QVERIFY(blob);
    QCOMPARE(SealedWith(*blob), SealKeySource::KeyFile);
    QVERIFY(!blob->contains(kPlain));
    QCOMPARE(modeOf(keyFile()), mode_t(0600));
    QCOMPARE(modeOf(keyFolder()), mode_t(0700));
    QCOMPARE(protection.unprotect(*blob), kPlain);
    // This object does not ask the Secret Service again.
    QVERIFY(!protection.unprotect(m_serviceBlob));

    // Once it answers again, both kinds of blob open.
    m_keyring.resumeKeyring();
    KeyringProtection nextRun(settings());
    QCOMPARE(nextRun.unprotect(*blob), kPlain);
    QCOMPARE(nextRun.unprotect(m_serviceBlob), kPlain);
}

void TestKeyringProtection::missingSecretServiceFallsBackToKeyFile()
{
    m_keyring.stopKeyring();

    KeyringProtection protection(settings());
    const auto blob = protection.protect(kPlain);
    QVERIFY(blob);
    QCOMPARE(SealedWith(*blob), SealKeySource::KeyFile);
    QCOMPARE(protection.unprotect(*blob), kPlain);
    QVERIFY(!protection.unprotect(m_serviceBlob));
    QCOMPARE(KeyringProtection(settings()).unprotect(*blob), kPlain);
}

QTEST_GUILESS_MAIN(TestKeyringProtection)
#include "test_keyringprotection.moc"
