/*
 * Checks how the remembered password is read from and written to the registry, with simulated
 * registry and data protection. Reading accepts a protected binary value or plain text, gives an
 * empty string when nothing is stored or the bytes do not open, and throws on a value of another
 * kind. Writing stores the protected bytes in place of what was there, and throws without touching
 * the old value when protection is unavailable. The tests look at the raw stored value as well as
 * at what reading returns.
 */
#include "app/rememberedpassword.h"
#include "common/registrylayout.h"
#include "platform/sim/simdataprotection.h"
#include "platform/sim/simregistry.h"

#include <QTest>
#include <optional>

using namespace lumvex;
using platform::RegistryError;
using platform::RegistryRoot;
using platform::RegistryValue;

// Lets the optional travel through a QVariant, which QTest columns and QFETCH need for a type that
// Qt does not know.
Q_DECLARE_METATYPE(std::optional<platform::RegistryValue>)

class TestRememberedPassword : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void read_data();
    void read();
    void writeStoresOnlyTheProtectedForm();
    void writeWithoutProtectionKeepsWhatWasThere();
};

namespace {

// Reads the value without going through ReadRememberedPassword, so the tests see what is really
// stored.
std::optional<RegistryValue> stored(const platform::Registry& reg)
{
    return reg.value(RegistryRoot::CurrentUser, reglayout::kUserKey, reglayout::kPassword);
}

} // namespace

void TestRememberedPassword::read_data()
{
    // Another instance than the one in read(), so the protected row also needs a value from one
    // instance to open in the other.
    platform::SimDataProtection protection;
    QTest::addColumn<std::optional<RegistryValue>>("value");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("raises");
    QTest::newRow("none") << std::optional<RegistryValue>() << QString() << false;
    QTest::newRow("protected") << std::optional(
                                      RegistryValue::fromBinary(*protection.protect("pa ss 密码")))
                               << QStringLiteral("pa ss 密码") << false;
    QTest::newRow("plain text of an older install")
        << std::optional(RegistryValue::fromText(QStringLiteral("oldpass")))
        << QStringLiteral("oldpass") << false;
    QTest::newRow("bytes that do not open")
        << std::optional(RegistryValue::fromBinary("garbage")) << QString() << false;
    QTest::newRow("number") << std::optional(RegistryValue::fromDword(1)) << QString() << true;
}

void TestRememberedPassword::read()
{
    QFETCH(std::optional<RegistryValue>, value);
    QFETCH(QString, password);
    QFETCH(bool, raises);
    platform::SimRegistry reg;
    platform::SimDataProtection protection;
    // The key and the name are written out here instead of taken from reglayout, so a change of
    // those constants would fail the test. Without a value nothing is written, which is the "none"
    // case.
    if (value)
        reg.setValue(RegistryRoot::CurrentUser, QStringLiteral("SOFTWARE\\LumvexSoftClient"),
                     QStringLiteral("Password"), *value);
    if (raises)
        QVERIFY_THROWS_EXCEPTION(RegistryError, ReadRememberedPassword(reg, protection));
    else
        QCOMPARE(ReadRememberedPassword(reg, protection), password);
}

void TestRememberedPassword::writeStoresOnlyTheProtectedForm()
{
    platform::SimRegistry reg;
    platform::SimDataProtection protection;
    // Starts from a plain text value, to show that a write replaces it and changes its type to
    // binary.
    reg.setValue(RegistryRoot::CurrentUser, reglayout::kUserKey, reglayout::kPassword,
                 RegistryValue::fromText(QStringLiteral("oldpass")));

    WriteRememberedPassword(reg, protection, QStringLiteral("newpass"));
    const auto value = stored(reg);
    QVERIFY(value);
    QCOMPARE(value->type, platform::RegistryType::Binary);
    QVERIFY(!value->bytes.contains("newpass"));
    QCOMPARE(ReadRememberedPassword(reg, protection), QStringLiteral("newpass"));
}

void TestRememberedPassword::writeWithoutProtectionKeepsWhatWasThere()
{
    platform::SimRegistry reg;
    platform::SimDataProtection protection;
    WriteRememberedPassword(reg, protection, QStringLiteral("first"));
    // Taken while protection still works; the failed write must leave exactly this value.
    const auto before = stored(reg);

    protection.setAvailable(false);
    QVERIFY_THROWS_EXCEPTION(RegistryError,
                             WriteRememberedPassword(reg, protection, QStringLiteral("second")));
    QCOMPARE(stored(reg), before);
}

// No widget is used, so a plain QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestRememberedPassword)
#include "test_rememberedpassword.moc"
