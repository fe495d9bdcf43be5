#include "app/iphotkey.h"
#include "common/language.h"
#include "common/registrylayout.h"
#include "dialogs/mainoptions.h"
#include "platform/sim/simglobalhotkey.h"
#include "platform/sim/simregistry.h"
#include "presenterrecorder.h"

#include <QTest>

using namespace lumvex;
using platform::RegistryRoot;
using platform::RegistryValue;

Q_DECLARE_METATYPE(lumvex::MainOptions)

namespace {

// The settings store, except that writes of the named values fail.
class FailingRegistry final : public platform::Registry
{
public:
    explicit FailingRegistry(QStringList failing) : m_failing(std::move(failing)) {}
    bool keyExists(RegistryRoot r, const QString& k) const override
    {
        return m_store.keyExists(r, k);
    }
    bool createKey(RegistryRoot r, const QString& k) override { return m_store.createKey(r, k); }
    std::optional<RegistryValue> value(RegistryRoot r, const QString& k,
                                       const QString& n) const override
    {
        return m_store.value(r, k, n);
    }
    void setValue(RegistryRoot r, const QString& k, const QString& n,
                  const RegistryValue& v) override
    {
        if (m_failing.contains(n))
            throw platform::RegistryError("refused");
        m_store.setValue(r, k, n, v);
    }
    bool deleteValue(RegistryRoot r, const QString& k, const QString& n) override
    {
        return m_store.deleteValue(r, k, n);
    }

private:
    platform::SimRegistry m_store;
    QStringList m_failing;
};

std::optional<RegistryValue> Stored(const platform::Registry& registry, const QString& name)
{
    return registry.value(RegistryRoot::CurrentUser, reglayout::kUserKey, name);
}

struct Fixture
{
    test::PresenterRecorder recorder;
    int language = kSimplifiedChinese;
    Messages messages{recorder, [this] { return language; }};
    platform::sim::SimGlobalHotkey keys;
    IpChangeHotkey hotkey{keys};
    OptionGlobals options;

    // Saves as the option box does: the result's hotkey request goes to the hotkey.
    OptionCheckResult save(const MainOptions& c, platform::Registry& registry)
    {
        const OptionSaveResult saved = SaveMainOptions(c, registry, options, messages);
        hotkey.apply(saved.hotkey);
        return saved.check;
    }
};

} // namespace

class TestOptionSaving : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void checks_data();
    void checks();
    void failedCheckSavesNothing();
    void savesEveryValue();
    void untickedKeepsTheSeconds();
    void storeErrorSkipsOnlyItsGroup();
};

void TestOptionSaving::checks_data()
{
    QTest::addColumn<MainOptions>("controls");
    QTest::addColumn<QString>("simplified"); // empty: all pass
    QTest::addColumn<int>("result");

    const auto with = [](auto change) {
        MainOptions c; // design values: "180", "F6", "30", nothing ticked
        change(c);
        return c;
    };
    const int failed = int(OptionCheckResult::Failed);
    const int nan = int(OptionCheckResult::NotANumber);

    QTest::newRow("design values") << MainOptions{} << QString() << int(OptionCheckResult::Passed);
    QTest::newRow("both ticked, before the intervals") << with([](auto& c) {
        c.autoChange = c.redial = true;
        c.autoChangeSeconds.clear();
    }) << QStringLiteral("自动换IP和自动重拨不能同时启用")
                                                       << failed;
    QTest::newRow("interval empty") << with([](auto& c) { c.autoChangeSeconds.clear(); })
                                    << QStringLiteral("间隔时间不能为空") << failed;
    QTest::newRow("29 while unticked")
        << with([](auto& c) { c.autoChangeSeconds = QStringLiteral("29"); })
        << QStringLiteral("间隔时间不能小于30秒") << failed;
    QTest::newRow("negative") << with([](auto& c) { c.autoChangeSeconds = QStringLiteral("-40"); })
                              << QStringLiteral("间隔时间不能小于30秒") << failed;
    QTest::newRow("30 is enough") << with([](auto& c) {
        c.autoChangeSeconds = QStringLiteral("30");
    }) << QString() << int(OptionCheckResult::Passed);
    QTest::newRow("interval not a number")
        << with([](auto& c) { c.autoChangeSeconds = QStringLiteral("3o"); })
        << QStringLiteral("间隔时间必须是整数秒") << nan;
    QTest::newRow("interval with a fraction")
        << with([](auto& c) { c.autoChangeSeconds = QStringLiteral("45.5"); })
        << QStringLiteral("间隔时间必须是整数秒") << nan;
    QTest::newRow("redial empty") << with([](auto& c) { c.redialSeconds.clear(); })
                                  << QStringLiteral("自动重拨间隔时间不能为空") << failed;
    QTest::newRow("redial 14") << with([](auto& c) { c.redialSeconds = QStringLiteral("14"); })
                               << QStringLiteral("自动重拨间隔时间不能小于15秒") << failed;
    QTest::newRow("redial 15 is enough")
        << with([](auto& c) { c.redialSeconds = QStringLiteral("15"); }) << QString()
        << int(OptionCheckResult::Passed);
    QTest::newRow("redial not a number")
        << with([](auto& c) { c.redialSeconds = QStringLiteral("fifteen"); })
        << QStringLiteral("自动重拨间隔时间必须是整数秒") << nan;
    QTest::newRow("interval before redial") << with([](auto& c) {
        c.autoChangeSeconds = QStringLiteral("1");
        c.redialSeconds.clear();
    }) << QStringLiteral("间隔时间不能小于30秒")
                                            << failed;
    QTest::newRow("hotkey empty") << with([](auto& c) { c.hotkeyName.clear(); })
                                  << QStringLiteral("热键不能为空") << failed;
}

void TestOptionSaving::checks()
{
    QFETCH(MainOptions, controls);
    QFETCH(QString, simplified);
    QFETCH(int, result);

    Fixture f;
    QCOMPARE(int(RunOptionChecks(controls, f.messages)), result);
    if (simplified.isEmpty()) {
        QVERIFY(f.recorder.boxes.isEmpty());
        return;
    }
    QCOMPARE(f.recorder.boxes.size(), 1);
    QCOMPARE(f.recorder.lastText(), simplified);
    QCOMPARE(f.recorder.boxes[0].icon, MessagePresenter::Icon::Warning);
    QCOMPARE(f.recorder.boxes[0].caption, QStringLiteral("Lumvex v8.1"));
}

void TestOptionSaving::failedCheckSavesNothing()
{
    for (const QString& seconds : {QStringLiteral("20"), QStringLiteral("abc")}) {
        Fixture f;
        f.language = kEnglish;
        platform::SimRegistry registry;
        MainOptions c;
        c.autoChangeSeconds = seconds;
        c.hotkey = true;
        c.localLock = true;
        const OptionGlobals before = f.options;

        const OptionCheckResult r = f.save(c, registry);
        QVERIFY(r != OptionCheckResult::Passed);
        QCOMPARE(f.recorder.boxes.size(), 1);
        QVERIFY(!f.recorder.lastText().isEmpty());
        QVERIFY(!registry.keyExists(RegistryRoot::CurrentUser, reglayout::kUserKey) ||
                !Stored(registry, reglayout::kAclTime));
        QCOMPARE(f.options.LocalLockMode, before.LocalLockMode);
        QVERIFY(f.keys.registrations().isEmpty());
    }
}

void TestOptionSaving::savesEveryValue()
{
    namespace rl = reglayout;
    Fixture f;
    platform::SimRegistry registry;
    MainOptions c;
    c.autoChangeSeconds = QStringLiteral("45");
    c.autoChange = true;
    c.hotkeyName = QStringLiteral("F8");
    c.hotkey = true;
    c.clearBrowser = true;
    c.redialSeconds = QStringLiteral("20");
    c.localLock = true;

    QCOMPARE(f.save(c, registry), OptionCheckResult::Passed);
    QVERIFY(f.recorder.boxes.isEmpty());
    QCOMPARE(Stored(registry, rl::kAclTime), RegistryValue::fromText("45"));
    QCOMPARE(Stored(registry, rl::kAclCheck), RegistryValue::fromDword(1));
    QCOMPARE(Stored(registry, rl::kShortcutName), RegistryValue::fromText("F8"));
    QCOMPARE(Stored(registry, rl::kShortcutKeyCheck), RegistryValue::fromDword(1));
    QCOMPARE(Stored(registry, rl::kAclDelCheck), RegistryValue::fromDword(1));
    QCOMPARE(Stored(registry, rl::kRedialTime), RegistryValue::fromText("20"));
    QCOMPARE(Stored(registry, rl::kRedialCheck), RegistryValue::fromDword(0));
    QCOMPARE(Stored(registry, rl::kStopLocalCheck), RegistryValue::fromDword(1));

    QCOMPARE(f.options.AutoChangeMode, QStringLiteral("2"));
    QCOMPARE(f.options.AutoChangeSeconds, QStringLiteral("45"));
    QCOMPARE(f.options.HotkeyMode, QStringLiteral("2"));
    QCOMPARE(f.options.HotkeyName, QStringLiteral("F8"));
    QCOMPARE(f.options.ClearOnChangeMode, QStringLiteral("2"));
    QCOMPARE(f.options.RedialMode, QStringLiteral("1"));
    QCOMPARE(f.options.LocalLockMode, QStringLiteral("2"));
    QCOMPARE(f.keys.registrations(),
             QList<platform::sim::SimGlobalHotkey::Registration>({{f.hotkey.hotkeyId(), 0x77}}));

    // Switching the hotkey off removes it; switching redial on sets its seconds.
    c.autoChange = false;
    c.hotkey = false;
    c.redial = true;
    c.clearBrowser = c.localLock = false;
    QCOMPARE(f.save(c, registry), OptionCheckResult::Passed);
    QVERIFY(f.keys.registrations().isEmpty());
    QCOMPARE(f.options.HotkeyMode, QStringLiteral("1"));
    QCOMPARE(f.options.HotkeyName, QStringLiteral("F8")); // kept
    QCOMPARE(f.options.RedialMode, QStringLiteral("2"));
    QCOMPARE(f.options.RedialSeconds, QStringLiteral("20"));
    QCOMPARE(f.options.ClearOnChangeMode, QStringLiteral("1"));
    QCOMPARE(f.options.LocalLockMode, QStringLiteral("1"));
    QCOMPARE(Stored(registry, rl::kShortcutKeyCheck), RegistryValue::fromDword(0));
}

void TestOptionSaving::untickedKeepsTheSeconds()
{
    Fixture f;
    platform::SimRegistry registry;
    f.options.AutoChangeSeconds = QStringLiteral("60");
    f.options.RedialSeconds = QStringLiteral("25");
    MainOptions c;
    c.autoChangeSeconds = QStringLiteral("90");
    c.redialSeconds = QStringLiteral("40");
    c.hotkey = true;
    c.hotkeyName = QStringLiteral("PAUSE"); // stored, but no key for it

    QCOMPARE(f.save(c, registry), OptionCheckResult::Passed);
    QCOMPARE(f.options.AutoChangeMode, QStringLiteral("1"));
    QCOMPARE(f.options.AutoChangeSeconds, QStringLiteral("60"));
    QCOMPARE(f.options.RedialSeconds, QStringLiteral("25"));
    QCOMPARE(f.options.HotkeyMode, QStringLiteral("2"));
    QCOMPARE(f.options.HotkeyName, QStringLiteral("PAUSE"));
    QVERIFY(f.keys.registrations().isEmpty());
}

void TestOptionSaving::storeErrorSkipsOnlyItsGroup()
{
    Fixture f;
    FailingRegistry registry({reglayout::kAclCheck, reglayout::kAclDelCheck});
    MainOptions c;
    c.autoChange = true;
    c.hotkey = true;
    c.clearBrowser = true;
    c.localLock = true;

    QCOMPARE(f.save(c, registry), OptionCheckResult::Passed);
    QVERIFY(f.recorder.boxes.isEmpty()); // store errors are silent
    // Group 1 stopped after "acltime"; group 3 wrote nothing.
    QCOMPARE(Stored(registry, reglayout::kAclTime), RegistryValue::fromText("180"));
    QCOMPARE(f.options.AutoChangeMode, QStringLiteral("1"));
    QCOMPARE(f.options.ClearOnChangeMode, QStringLiteral("1"));
    // The groups around them went through.
    QCOMPARE(f.options.HotkeyMode, QStringLiteral("2"));
    QCOMPARE(f.keys.registrations().size(), 1);
    QCOMPARE(Stored(registry, reglayout::kRedialTime), RegistryValue::fromText("30"));
    QCOMPARE(f.options.LocalLockMode, QStringLiteral("2"));
}

QTEST_GUILESS_MAIN(TestOptionSaving)
#include "test_optionsaving.moc"
