/*
 * Checks SettingsText, which reads and writes one selected value of one open key, against the
 * in-memory SimRegistry. A check creates it over a store, opens a key, selects a value name and
 * then reads or writes, and looks into the store directly to see what arrived. The root, open key,
 * selected name and held text are state of the object, so the order of calls matters: writing
 * needs an open key, and changing the root closes it. Something missing reads as empty, false or
 * 0, while a value of another type raises RegistryError.
 */
#include "common/registrylayout.h"
#include "platform/settingstext.h"
#include "platform/sim/simregistry.h"

#include <QTest>
#include <optional>

using namespace lumvex;
using platform::RegistryError;
using platform::RegistryRoot;
using platform::RegistryValue;

// Needed so that a column can hold "no value stored" as well as a value.
Q_DECLARE_METATYPE(std::optional<platform::RegistryValue>)

namespace {

const QString kKey = QStringLiteral("Software\\lumvexsoftclient");
const RegistryRoot kUser = RegistryRoot::CurrentUser;
const RegistryRoot kMachine = RegistryRoot::LocalMachine;

} // namespace

class TestSettingsText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void typedReads_data();
    void typedReads();
    void readTextKeepsOnlyWhatItRead();
    void writesStoreTheirType();
    void keyPaths_data();
    void keyPaths();
    void keyThatDidNotOpen();
    void machineKey();
    void machineStoreThatCannotBeWritten();
};

// Crosses each kind of stored value with the three reads. A read does not convert: text "180" is
// refused as a number and the number 1 is refused as text.
void TestSettingsText::typedReads_data()
{
    QTest::addColumn<std::optional<RegistryValue>>("stored");
    QTest::addColumn<QString>("read");
    QTest::addColumn<QVariant>("expected"); // invalid: the read raises

    const auto text = std::optional(RegistryValue::fromText(QStringLiteral("180")));
    const auto one = std::optional(RegistryValue::fromDword(1));
    const auto zero = std::optional(RegistryValue::fromDword(0));
    const auto all = std::optional(RegistryValue::fromDword(0xFFFFFFFFu));
    const auto bytes = std::optional(RegistryValue::fromBinary("\x01\x00\x00\x00"));
    const std::optional<RegistryValue> missing;
    // A default QVariant is invalid, which sets it apart from the valid variant holding an empty
    // string that a missing text gives.
    const QVariant raises;

    QTest::newRow("text as text") << text << "text" << QVariant(QStringLiteral("180"));
    QTest::newRow("text as flag") << text << "flag" << raises;
    QTest::newRow("text as number") << text << "number" << raises;
    QTest::newRow("1 as text") << one << "text" << raises;
    QTest::newRow("1 as flag") << one << "flag" << QVariant(true);
    QTest::newRow("1 as number") << one << "number" << QVariant(1);
    QTest::newRow("0 as flag") << zero << "flag" << QVariant(false);
    // Any number other than zero reads as true, not just 1.
    QTest::newRow("all bits as flag") << all << "flag" << QVariant(true);
    // The number is read as signed, so 0xFFFFFFFF comes back as -1.
    QTest::newRow("all bits as number") << all << "number" << QVariant(-1);
    QTest::newRow("bytes as text") << bytes << "text" << raises;
    QTest::newRow("bytes as flag") << bytes << "flag" << raises;
    QTest::newRow("bytes as number") << bytes << "number" << raises;
    QTest::newRow("missing as text") << missing << "text" << QVariant(QString());
    QTest::newRow("missing as flag") << missing << "flag" << QVariant(false);
    QTest::newRow("missing as number") << missing << "number" << QVariant(0);
}

void TestSettingsText::typedReads()
{
    QFETCH(std::optional<RegistryValue>, stored);
    QFETCH(QString, read);
    QFETCH(QVariant, expected);
    platform::SimRegistry reg;
    // Stored as "AclTime" and selected below as "acltime", so each row also depends on names
    // ignoring case. For a missing value nothing is written, and the store starts without the key
    // too.
    if (stored)
        reg.setValue(kUser, kKey, QStringLiteral("AclTime"), *stored);
    const auto s = SettingsText::create(reg);
    OpenUserKey(*s);
    s->SelectValue(QStringLiteral("acltime"));

    QVariant got;
    // Only RegistryError counts as the expected refusal; another exception would escape and fail
    // the test.
    try {
        if (read == QLatin1String("text"))
            got = s->ReadText(false);
        else if (read == QLatin1String("flag"))
            got = s->ReadFlag();
        else
            got = s->ReadNumber();
    } catch (const RegistryError&) {
        got = QVariant();
    }
    QCOMPARE(got, expected);
}

void TestSettingsText::readTextKeepsOnlyWhatItRead()
{
    platform::SimRegistry reg;
    reg.setValue(kUser, kKey, QStringLiteral("savelang"), RegistryValue::fromText("2"));
    reg.setValue(kUser, kKey, QStringLiteral("savepassword"), RegistryValue::fromDword(1));
    reg.setValue(kUser, kKey, QString(), RegistryValue::fromText("default"));
    const auto s = SettingsText::create(reg);
    OpenUserKey(*s);
    // A known text to start from, so that a read which should leave it alone can be told from one
    // that replaces it.
    s->SetText(QStringLiteral("before"));

    s->SelectValue(QStringLiteral("savelang"));
    // With false the value is returned and the held text stays; with true it is also taken over as
    // the held text.
    QCOMPARE(s->ReadText(false), QStringLiteral("2"));
    QCOMPARE(s->GetText(), QStringLiteral("before"));
    s->SelectValue(QStringLiteral("savepassword"));
    // A read that raises leaves the held text alone even when asked to replace it.
    QVERIFY_THROWS_EXCEPTION(RegistryError, s->ReadText(true));
    QCOMPARE(s->GetText(), QStringLiteral("before"));
    s->SelectValue(QString()); // the key's default value
    QCOMPARE(s->ReadText(true), QStringLiteral("default"));
    QCOMPARE(s->GetText(), QStringLiteral("default"));
}

void TestSettingsText::writesStoreTheirType()
{
    platform::SimRegistry reg;
    const auto s = SettingsText::create(reg);
    OpenUserKey(*s);
    s->SelectValue(QStringLiteral("aclcheck"));
    // A flag is stored as the number 1 or 0, not as text.
    s->WriteFlag(true);
    QCOMPARE(reg.value(kUser, kKey, QStringLiteral("aclcheck")), RegistryValue::fromDword(1));
    s->WriteFlag(false);
    QCOMPARE(reg.value(kUser, kKey, QStringLiteral("aclcheck")), RegistryValue::fromDword(0));
    // HasValue takes its own name, apart from the selected one, and ignores case.
    QVERIFY(s->HasValue(QStringLiteral("ACLCHECK")));
    QVERIFY(!s->HasValue(QStringLiteral("acltime")));

    s->SelectValue(QStringLiteral("acltime"));
    s->WriteText(QStringLiteral("180"));
    QCOMPARE(reg.value(kUser, kKey, QStringLiteral("acltime")),
             RegistryValue::fromText(QStringLiteral("180")));
    // The text "180" is what is selected now, so reading it as a flag raises even though this same
    // object wrote it.
    QVERIFY_THROWS_EXCEPTION(RegistryError, s->ReadFlag());
}

void TestSettingsText::keyPaths_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("opened");

    QTest::newRow("plain path") << "" << kKey << kKey;
    QTest::newRow("one leading backslash dropped") << ""
                                                   << "\\" + kKey << kKey;
    // Prefix and path are joined by exactly one backslash, whether or not the path brings its own:
    // both this row and the next open Software\lumvexsoftclient.
    QTest::newRow("path below the prefix") << "Software"
                                           << "\\lumvexsoftclient" << kKey;
    QTest::newRow("path below the prefix, no backslash") << "Software"
                                                         << "lumvexsoftclient" << kKey;
    QTest::newRow("empty path opens the prefix") << kKey << "" << kKey;
    // The write then lands in the root key itself, whose path is empty.
    QTest::newRow("empty path and prefix open the root") << ""
                                                         << ""
                                                         << "";
}

void TestSettingsText::keyPaths()
{
    QFETCH(QString, prefix);
    QFETCH(QString, path);
    QFETCH(QString, opened);
    platform::SimRegistry reg;
    const auto s = SettingsText::create(reg);
    s->SetPrefix(prefix);
    // The store is empty, so the key has to be created, which the second argument asks for.
    s->OpenKey(path, true);
    s->SelectValue(QStringLiteral("v"));
    s->WriteText(QStringLiteral("x"));
    // Looked up by its full path in the store, which shows where the key was really opened;
    // reading back through the same object would not.
    QCOMPARE(reg.value(kUser, opened, QStringLiteral("v")), RegistryValue::fromText("x"));
    QCOMPARE(s->ReadText(false), QStringLiteral("x"));
}

void TestSettingsText::keyThatDidNotOpen()
{
    platform::SimRegistry reg;
    reg.setValue(kUser, kKey, QStringLiteral("username"), RegistryValue::fromText("bob"));
    const auto s = SettingsText::create(reg);
    // Selected once, before a key is open. The selection outlasts the opens below, so "username"
    // is not selected again.
    s->SelectValue(QStringLiteral("username"));

    // Nothing is open yet.
    QCOMPARE(s->ReadText(false), QString());
    // Reading without an open key gives an empty text, but writing raises, so a lost setting
    // cannot go unnoticed.
    QVERIFY_THROWS_EXCEPTION(RegistryError, s->WriteText(QStringLiteral("x")));

    s->OpenKey(kKey, false); // exists: opens without creating
    QCOMPARE(s->ReadText(false), QStringLiteral("bob"));

    // A failed open closes the key that was open before it.
    s->OpenKey(QStringLiteral("Software\\missing"), false);
    // With false as second argument a missing key is not created.
    QVERIFY(!reg.keyExists(kUser, QStringLiteral("Software\\missing")));
    // "bob" is still stored under the first key, so an empty answer shows that the earlier key is
    // no longer in use. The other reads give their own "missing" answers.
    QCOMPARE(s->ReadText(false), QString());
    QVERIFY(!s->ReadFlag());
    QCOMPARE(s->ReadNumber(), 0);
    QVERIFY(!s->HasValue(QStringLiteral("username")));
    QVERIFY_THROWS_EXCEPTION(RegistryError, s->WriteText(QStringLiteral("x")));
    QVERIFY_THROWS_EXCEPTION(RegistryError, s->WriteFlag(true));
    // The refused writes must not have created the key either.
    QVERIFY(!reg.keyExists(kUser, QStringLiteral("Software\\missing")));

    // Changing the root closes the key as well.
    s->OpenKey(kKey, false);
    // The value exists only under the user root; neither reads nor writes may go on there once the
    // root has changed.
    s->SetRoot(kMachine);
    QVERIFY_THROWS_EXCEPTION(RegistryError, s->WriteText(QStringLiteral("x")));
    QCOMPARE(s->ReadText(false), QString());
}

void TestSettingsText::machineKey()
{
    platform::SimRegistry reg;
    // Stored in a different spelling from the one read through the layout's names, as another
    // program might have left it.
    reg.setValue(kMachine, QStringLiteral("software\\LUMVEXSOFTCLIENT"),
                 QStringLiteral("areacombobox2"), RegistryValue::fromText("3"));
    const auto s = SettingsText::create(reg);
    OpenMachineKey(*s);
    s->SelectValue(reglayout::kAreaIndex);
    QCOMPARE(s->ReadText(false), QStringLiteral("3"));
    s->SelectValue(reglayout::kLineIndex);
    s->WriteText(QStringLiteral("-1"));
    // Spelled out instead of using the layout constants, so a change to the stored key or value
    // name makes this fail.
    QCOMPARE(reg.value(kMachine, QStringLiteral("SOFTWARE\\lumvexsoftclient"),
                       QStringLiteral("IPCombobox2")),
             RegistryValue::fromText("-1"));
    // OpenMachineKey has to switch the root; otherwise the write would have ended up under the
    // user.
    QVERIFY(!reg.keyExists(kUser, QStringLiteral("SOFTWARE")));

    // On a fresh store the opener makes the key and its parent.
    platform::SimRegistry fresh;
    const auto t = SettingsText::create(fresh);
    OpenMachineKey(*t);
    t->SelectValue(reglayout::kAreaIndex);
    t->WriteText(QStringLiteral("0"));
    QCOMPARE(fresh.value(kMachine, reglayout::kMachineKey, reglayout::kAreaIndex),
             RegistryValue::fromText("0"));
    // The subkey's name must not appear directly below the root, which would mean the parent part
    // of the path had been lost.
    QVERIFY(!fresh.keyExists(kMachine, reglayout::kMachineSubKey)); // not under the root

    // CreateKey counts a relative path from the open key.
    QVERIFY(t->CreateKey(QStringLiteral("sub")));
    QVERIFY(fresh.keyExists(kMachine, reglayout::kMachineKey + QStringLiteral("\\sub")));
    // A leading backslash makes the path count from the root, so "\top" becomes "top" and not a
    // child of the open key.
    QVERIFY(t->CreateKey(QStringLiteral("\\top")));
    QVERIFY(fresh.keyExists(kMachine, QStringLiteral("top")));
}

void TestSettingsText::machineStoreThatCannotBeWritten()
{
    platform::SimRegistry reg;
    reg.setWritable(kMachine, false);
    const auto s = SettingsText::create(reg);
    // Opening does not raise here although the key cannot be made. The object is left without an
    // open key, so the read gives an empty text and only the write raises.
    OpenMachineKey(*s);
    s->SelectValue(reglayout::kAreaIndex);
    QCOMPARE(s->ReadText(false), QString());
    QVERIFY_THROWS_EXCEPTION(RegistryError, s->WriteText(QStringLiteral("0")));
    // Neither the open nor the refused write may leave even the parent key behind.
    QVERIFY(!reg.keyExists(kMachine, QStringLiteral("SOFTWARE")));
}

QTEST_GUILESS_MAIN(TestSettingsText)
#include "test_settingstext.moc"
