// The settings store's contract, checked on the in-memory store and on the file store.
#include "platform/linux/fileregistry.h"
#include "platform/sim/simregistry.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace lumvex::platform;

namespace {

RegistryRoot userRoot = RegistryRoot::CurrentUser;
RegistryRoot machineRoot = RegistryRoot::LocalMachine;

} // namespace

// Each check runs once per store: its _data function adds the rows "memory" and "file", and the
// check turns the fetched name into a store through make or makeReadOnlyMachine. What is expected
// is the same for both, apart from the checks of what a reopened file store finds.
class TestRegistry : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();

    void valuesKeepTheirType_data();
    void valuesKeepTheirType();
    void namesIgnoreCase_data();
    void namesIgnoreCase();
    void missingThingsReadAsNothing_data();
    void missingThingsReadAsNothing();
    void keysAndParents_data();
    void keysAndParents();
    void deleteValue_data();
    void deleteValue();
    void storeThatCannotBeWritten_data();
    void storeThatCannotBeWritten();

private:
    void addImplementations();
    std::unique_ptr<Registry> make(const QString& impl);
    // A store whose machine root cannot be written.
    std::unique_ptr<Registry> makeReadOnlyMachine(const QString& impl);

    // Holds the folders of the file store. It must outlive the stores made in a check, and it
    // stays the same within a row so that a second store can find the first one's data.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before every data row. Replacing the pointer deletes the previous folder, so
// no row sees what another one wrote.
void TestRegistry::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestRegistry::addImplementations()
{
    QTest::addColumn<QString>("impl");
    QTest::newRow("memory") << QStringLiteral("memory");
    QTest::newRow("file") << QStringLiteral("file");
}

// Two calls within one row differ by store: the file store opens the same two folders again, while
// the memory store starts empty each time. That is why checks of a reopened store are limited to
// "file".
std::unique_ptr<Registry> TestRegistry::make(const QString& impl)
{
    if (impl == QLatin1String("memory"))
        return std::make_unique<SimRegistry>();
    return std::make_unique<FileRegistry>(FileRegistryFolders{
        m_dir->filePath(QStringLiteral("user")), m_dir->filePath(QStringLiteral("machine"))});
}

std::unique_ptr<Registry> TestRegistry::makeReadOnlyMachine(const QString& impl)
{
    if (impl == QLatin1String("memory")) {
        auto sim = std::make_unique<SimRegistry>();
        sim->setWritable(machineRoot, false);
        return sim;
    }
    // A folder that can never be made: its parent is a regular file.
    QFile blocker(m_dir->filePath(QStringLiteral("blocker")));
    // Opening for writing creates the blocker as an empty file, which stays after the QFile is
    // gone. A path through a regular file fails for root too, which permission bits would not
    // ensure. The null result is caught by the caller's QVERIFY.
    if (!blocker.open(QIODevice::WriteOnly))
        return nullptr;
    // Only the machine folder lies below the blocker; the user folder stays usable, so the check
    // can tell the two roots apart.
    return std::make_unique<FileRegistry>(
        FileRegistryFolders{m_dir->filePath(QStringLiteral("user")),
                            m_dir->filePath(QStringLiteral("blocker/machine"))});
}

void TestRegistry::valuesKeepTheirType_data()
{
    addImplementations();
}

void TestRegistry::valuesKeepTheirType()
{
    QFETCH(QString, impl);
    // Chosen for the edges of each type: empty text and empty bytes must not turn into each other,
    // 0xFFFFFFFF needs all 32 bits, and the quote, backslash and line break need care in a text
    // file. The byte sample starts with a zero byte, so its length 3 is given explicitly. The
    // empty name stands for the key's default value.
    const QList<QPair<QString, RegistryValue>> values{
        {QStringLiteral("text"), RegistryValue::fromText(QStringLiteral("F6"))},
        {QStringLiteral("empty text"), RegistryValue::fromText(QString())},
        {QStringLiteral("chinese"), RegistryValue::fromText(QStringLiteral("用户名 \"x\"\\\n"))},
        {QStringLiteral("zero"), RegistryValue::fromDword(0)},
        {QStringLiteral("largest"), RegistryValue::fromDword(0xFFFFFFFFu)},
        {QStringLiteral("bytes"), RegistryValue::fromBinary(QByteArray("\x00\xff\x10", 3))},
        {QStringLiteral("no bytes"), RegistryValue::fromBinary(QByteArray())},
        {QString(), RegistryValue::fromText(QStringLiteral("default value"))},
    };
    {
        // The inner scope destroys this store before another is made below, so the second one
        // cannot profit from anything held in memory.
        auto reg = make(impl);
        // Everything is written before anything is read, so a write that damaged an earlier value
        // would show.
        for (const auto& [name, v] : values)
            reg->setValue(userRoot, QStringLiteral("Software\\k"), name, v);
        for (const auto& [name, v] : values)
            QCOMPARE(reg->value(userRoot, QStringLiteral("Software\\k"), name), v);

        // Writing replaces the type as well as the data.
        reg->setValue(userRoot, QStringLiteral("Software\\k"), QStringLiteral("zero"),
                      RegistryValue::fromText(QStringLiteral("0")));
        // The number 0 and the text "0" are different values, so this fails if the old type is
        // kept.
        QCOMPARE(reg->value(userRoot, QStringLiteral("Software\\k"), QStringLiteral("zero")),
                 RegistryValue::fromText(QStringLiteral("0")));
    }
    if (impl == QLatin1String("file")) {
        auto again = make(impl); // what a later run of the program finds
        for (const auto& [name, v] : values) {
            // "zero" was replaced by text above, so it is left out here and compared with its new
            // value after the loop; the other seven must be unchanged.
            if (name != QLatin1String("zero"))
                QCOMPARE(again->value(userRoot, QStringLiteral("Software\\k"), name), v);
        }
        QCOMPARE(again->value(userRoot, QStringLiteral("Software\\k"), QStringLiteral("zero")),
                 RegistryValue::fromText(QStringLiteral("0")));
    }
}

void TestRegistry::namesIgnoreCase_data()
{
    addImplementations();
}

void TestRegistry::namesIgnoreCase()
{
    QFETCH(QString, impl);
    auto reg = make(impl);
    reg->setValue(userRoot, QStringLiteral("Software\\LumvexSoftClient"),
                  QStringLiteral("SaveLang"), RegistryValue::fromText(QStringLiteral("1")));
    // Letter case and the backslashes at both ends of the path are ignored, and the value name
    // ignores case as well.
    QCOMPARE(reg->value(userRoot, QStringLiteral("\\SOFTWARE\\lumvexsoftclient\\"),
                        QStringLiteral("savelang")),
             RegistryValue::fromText(QStringLiteral("1")));
    // Two backslashes in a row count as one separator.
    QVERIFY(reg->keyExists(userRoot, QStringLiteral("software\\\\LUMVEXSOFTCLIENT")));

    // Another spelling updates the same value, it does not add a second one.
    reg->setValue(userRoot, QStringLiteral("SOFTWARE\\lumvexsoftclient"),
                  QStringLiteral("SAVELANG"), RegistryValue::fromText(QStringLiteral("2")));
    QCOMPARE(reg->value(userRoot, QStringLiteral("Software\\LumvexSoftClient"),
                        QStringLiteral("SaveLang")),
             RegistryValue::fromText(QStringLiteral("2")));
    // Deleting under yet another spelling must hit the same value, so the read below finds nothing
    // under the spelling first used.
    QVERIFY(reg->deleteValue(userRoot, QStringLiteral("software\\lumvexsoftclient"),
                             QStringLiteral("savelang")));
    QVERIFY(!reg->value(userRoot, QStringLiteral("Software\\LumvexSoftClient"),
                        QStringLiteral("SaveLang")));
}

void TestRegistry::missingThingsReadAsNothing_data()
{
    addImplementations();
}

void TestRegistry::missingThingsReadAsNothing()
{
    QFETCH(QString, impl);
    auto reg = make(impl);
    // The empty path is the root, which exists in a store where nothing has been written.
    QVERIFY(reg->keyExists(userRoot, QString())); // the root itself
    QVERIFY(!reg->keyExists(userRoot, QStringLiteral("Software")));
    // Reading from a missing key gives an empty result; it does not raise.
    QVERIFY(!reg->value(userRoot, QStringLiteral("Software"), QStringLiteral("x")));
    reg->setValue(userRoot, QStringLiteral("Software"), QStringLiteral("x"),
                  RegistryValue::fromDword(1));
    // Once the key exists, a name that was not written is still missing, and so is the default
    // value.
    QVERIFY(!reg->value(userRoot, QStringLiteral("Software"), QStringLiteral("y")));
    QVERIFY(!reg->value(userRoot, QStringLiteral("Software"), QString()));
    // The two roots are separate.
    QVERIFY(!reg->keyExists(machineRoot, QStringLiteral("Software")));
    QVERIFY(!reg->value(machineRoot, QStringLiteral("Software"), QStringLiteral("x")));
}

void TestRegistry::keysAndParents_data()
{
    addImplementations();
}

void TestRegistry::keysAndParents()
{
    QFETCH(QString, impl);
    auto reg = make(impl);
    // createKey ignores the outer backslashes too, so the key is found below as "software".
    QVERIFY(reg->createKey(machineRoot, QStringLiteral("\\SOFTWARE\\")));
    QVERIFY(reg->keyExists(machineRoot, QStringLiteral("software")));
    // An existing parent does not make a child exist.
    QVERIFY(!reg->keyExists(machineRoot, QStringLiteral("SOFTWARE\\lumvexsoftclient")));
    QVERIFY(reg->createKey(machineRoot, QStringLiteral("SOFTWARE\\a\\b")));
    // Creating SOFTWARE\a\b in one call must also create SOFTWARE\a.
    QVERIFY(reg->keyExists(machineRoot, QStringLiteral("SOFTWARE\\a")));
    QVERIFY(reg->keyExists(machineRoot, QStringLiteral("\\SOFTWARE\\a\\b")));
    QVERIFY(!reg->keyExists(userRoot, QStringLiteral("SOFTWARE\\a")));
    // A value written to a missing key creates the key and its parents.
    reg->setValue(machineRoot, QStringLiteral("SOFTWARE\\c\\d"), QStringLiteral("IPCombobox2"),
                  RegistryValue::fromText(QStringLiteral("-1")));
    QVERIFY(reg->keyExists(machineRoot, QStringLiteral("SOFTWARE\\c")));
    if (impl == QLatin1String("file")) {
        auto again = make(impl);
        // No value was ever written to this key, so the file store has to keep empty keys as well.
        QVERIFY(again->keyExists(machineRoot, QStringLiteral("SOFTWARE\\a\\b")));
    }
}

void TestRegistry::deleteValue_data()
{
    addImplementations();
}

void TestRegistry::deleteValue()
{
    QFETCH(QString, impl);
    auto reg = make(impl);
    // Deleting from a key that does not exist reports false and does not raise.
    QVERIFY(!reg->deleteValue(userRoot, QStringLiteral("k"), QStringLiteral("v")));
    reg->setValue(userRoot, QStringLiteral("k"), QStringLiteral("v"), RegistryValue::fromDword(1));
    reg->setValue(userRoot, QStringLiteral("k"), QStringLiteral("w"), RegistryValue::fromDword(2));
    // Two values are stored so that the delete can be seen to take only the named one: "v" goes,
    // "w" keeps its 2 and the key remains.
    QVERIFY(reg->deleteValue(userRoot, QStringLiteral("k"), QStringLiteral("v")));
    QVERIFY(!reg->value(userRoot, QStringLiteral("k"), QStringLiteral("v")));
    QCOMPARE(reg->value(userRoot, QStringLiteral("k"), QStringLiteral("w")),
             RegistryValue::fromDword(2));
    QVERIFY(reg->keyExists(userRoot, QStringLiteral("k")));
}

void TestRegistry::storeThatCannotBeWritten_data()
{
    addImplementations();
}

void TestRegistry::storeThatCannotBeWritten()
{
    QFETCH(QString, impl);
    auto reg = makeReadOnlyMachine(impl);
    QVERIFY(reg);
    // The two writing calls report failure differently: createKey returns false, while setValue
    // raises RegistryError.
    QVERIFY(!reg->createKey(machineRoot, QStringLiteral("SOFTWARE\\lumvexsoftclient")));
    QVERIFY_THROWS_EXCEPTION(RegistryError,
                             reg->setValue(machineRoot, QStringLiteral("SOFTWARE"),
                                           QStringLiteral("x"), RegistryValue::fromDword(1)));
    // The refused writes must leave no trace, and reading from the unwritable root still gives
    // plain "nothing" answers.
    QVERIFY(!reg->keyExists(machineRoot, QStringLiteral("SOFTWARE")));
    QVERIFY(!reg->value(machineRoot, QStringLiteral("SOFTWARE"), QStringLiteral("x")));
    // The user's root is unaffected.
    reg->setValue(userRoot, QStringLiteral("SOFTWARE"), QStringLiteral("x"),
                  RegistryValue::fromDword(1));
    QCOMPARE(reg->value(userRoot, QStringLiteral("SOFTWARE"), QStringLiteral("x")),
             RegistryValue::fromDword(1));
}

QTEST_GUILESS_MAIN(TestRegistry)
#include "test_registry.moc"
