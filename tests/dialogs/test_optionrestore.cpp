// Restoring the main window's options from the user's key at start-up.
#include "common/registrylayout.h"
#include "dialogs/mainoptions.h"
#include "platform/sim/simregistry.h"

#include <QTest>

using namespace lumvex;
using platform::RegistryRoot;
using platform::RegistryValue;

namespace {

using Fields = QMap<QString, QString>;

// Everything the restore can change, as texts.
Fields Summary(const MainOptions& c, const OptionGlobals& o, const HotkeyRequest& h)
{
    const auto flag = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    // Indexed by the numeric value of HotkeyRequest::Kind, so the order must match the enum.
    // Reordering the enum would mislabel the results, and a fourth kind would read past the end.
    const char* kinds[] = {"none", "register", "unregister"};
    return {
        {"acltime", c.autoChangeSeconds},
        {"aclcheck", flag(c.autoChange)},
        {"shortcutname", c.hotkeyName},
        {"shortcutkeycheck", flag(c.hotkey)},
        {"acldelcheck", flag(c.clearBrowser)},
        {"redialtime", c.redialSeconds},
        {"redialcheck", flag(c.redial)},
        {"stoplocalcheck", flag(c.localLock)},
        {"AutoChangeMode", o.AutoChangeMode},
        {"AutoChangeSeconds", o.AutoChangeSeconds},
        {"ClearOnChangeMode", o.ClearOnChangeMode},
        {"HotkeyMode", o.HotkeyMode},
        {"HotkeyName", o.HotkeyName},
        {"RedialMode", o.RedialMode},
        {"RedialSeconds", o.RedialSeconds},
        {"LocalLockMode", o.LocalLockMode},
        {"DnsChoice", o.DnsChoice},
        {"DnsServers", o.DnsServers},
        {"hotkey", QString::fromLatin1(kinds[int(h.kind)]) +
                       (h.kind == HotkeyRequest::Kind::Register
                            ? QStringLiteral(" 0x%1").arg(h.keyCode, 0, 16)
                            : QString())},
    };
}

// The outcome with an empty key and design values everywhere.
Fields Defaults()
{
    // Unregister is the normal outcome while the hotkey is switched off, so rows that do not
    // mention "hotkey" expect it.
    return Summary(MainOptions{}, OptionGlobals{}, {HotkeyRequest::Kind::Unregister, 0});
}

} // namespace

// Runs RestoreMainOptions on a prepared registry and compares the controls, the options and the
// returned hotkey request as one map of texts. A row lists just what differs from Defaults(), so
// an unexpected change to an unlisted field fails as well.
class OptionRestoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void restore_data();
    void restore();
    void hotkeyCodes_data();
    void hotkeyCodes();
};

void OptionRestoreTest::restore_data()
{
    QTest::addColumn<QVariantMap>("stored"); // QString: text, uint: number, QByteArray: bytes
    QTest::addColumn<bool>("checkedBefore"); // the five boxes ticked before the restore
    QTest::addColumn<Fields>("changed");     // differences from Defaults()

    QTest::newRow("empty key: design values") << QVariantMap{} << false << Fields{};
    // Ticked boxes give mode "2", and the texts are copied to both the controls and the options.
    // F9 becomes 0x78, three above F6 at 0x75.
    QTest::newRow("everything switched on")
        << QVariantMap{{"acltime", "45"},       {"aclcheck", 1u},
                       {"shortcutname", "F9"},  {"shortcutkeycheck", 1u},
                       {"acldelcheck", 1u},     {"redialtime", "20"},
                       {"redialcheck", 1u},     {"stoplocalcheck", 1u},
                       {"selectdnsindex", "2"}, {"selectdnsvalue", "8.8.8.8,8.8.4.4"}}
        << false << Fields{{"acltime", "45"},          {"aclcheck", "1"},
                           {"shortcutname", "F9"},     {"shortcutkeycheck", "1"},
                           {"acldelcheck", "1"},       {"redialtime", "20"},
                           {"redialcheck", "1"},       {"stoplocalcheck", "1"},
                           {"AutoChangeMode", "2"},    {"AutoChangeSeconds", "45"},
                           {"ClearOnChangeMode", "2"}, {"HotkeyMode", "2"},
                           {"HotkeyName", "F9"},       {"RedialMode", "2"},
                           {"RedialSeconds", "20"},    {"LocalLockMode", "2"},
                           {"DnsChoice", "2"},         {"DnsServers", "8.8.8.8,8.8.4.4"},
                           {"hotkey", "register 0x78"}};
    // DnsServers is not listed, so it has to stay empty although a server list is stored.
    QTest::newRow("DNS choice 1 ignores the stored servers")
        << QVariantMap{{"selectdnsindex", "1"}, {"selectdnsvalue", "1.1.1.1,9.9.9.9"}} << false
        << Fields{{"DnsChoice", "1"}};
    // F5 has no key code in the list, so the request is "none". That differs from "unregister",
    // which is what a switched-off hotkey gives.
    QTest::newRow("hotkey name outside the list: mode on, nothing registered")
        << QVariantMap{{"shortcutname", "F5"}, {"shortcutkeycheck", 1u}} << false
        << Fields{{"shortcutname", "F5"},
                  {"shortcutkeycheck", "1"},
                  {"HotkeyMode", "2"},
                  {"HotkeyName", "F5"},
                  {"hotkey", "none"}};
    QTest::newRow("END key") << QVariantMap{{"shortcutname", "END"}, {"shortcutkeycheck", 1u}}
                             << false
                             << Fields{{"shortcutname", "END"},
                                       {"shortcutkeycheck", "1"},
                                       {"HotkeyMode", "2"},
                                       {"HotkeyName", "END"},
                                       {"hotkey", "register 0x23"}};
    // A value of the wrong type ends the step for its own option before the mode is set, so the
    // "untouched" markers remain. Redial has a valid number and is still restored, with the design
    // value of 30 seconds because no interval is stored.
    QTest::newRow("wrong types leave only those options alone")
        << QVariantMap{{"acltime", 60u},
                       {"aclcheck", "1"},
                       {"acldelcheck", QByteArray("\x01")},
                       {"redialcheck", 1u},
                       {"selectdnsindex", 3u}}
        << false
        << Fields{{"aclcheck", "0"},
                  {"AutoChangeMode", "untouched"},
                  {"ClearOnChangeMode", "untouched"},
                  {"DnsChoice", "untouched"},
                  {"redialcheck", "1"},
                  {"RedialMode", "2"},
                  {"RedialSeconds", "30"}};
    // All five boxes start ticked. The first three stay ticked despite the stored 0, and their
    // modes become "2" with the design values 180, F6 and 30. acldelcheck and stoplocalcheck are
    // not listed, so they must end up unticked like the defaults.
    QTest::newRow("stored 0 does not untick three boxes, but does the other two")
        << QVariantMap{{"aclcheck", 0u},
                       {"shortcutkeycheck", 0u},
                       {"redialcheck", 0u},
                       {"acldelcheck", 0u},
                       {"stoplocalcheck", 0u}}
        << true
        << Fields{
               {"aclcheck", "1"},           {"AutoChangeMode", "2"}, {"AutoChangeSeconds", "180"},
               {"shortcutkeycheck", "1"},   {"HotkeyMode", "2"},     {"HotkeyName", "F6"},
               {"hotkey", "register 0x75"}, {"redialcheck", "1"},    {"RedialMode", "2"},
               {"RedialSeconds", "30"}};
}

void OptionRestoreTest::restore()
{
    QFETCH(QVariantMap, stored);
    QFETCH(bool, checkedBefore);
    QFETCH(Fields, changed);

    platform::SimRegistry registry;
    // The QVariant type picks the registry type. Numbers in the rows need the u suffix: a plain 1
    // would be an int, fall through to the last branch and be stored as the text "1".
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        RegistryValue value;
        if (it->typeId() == QMetaType::UInt)
            value = RegistryValue::fromDword(it->toUInt());
        else if (it->typeId() == QMetaType::QByteArray)
            value = RegistryValue::fromBinary(it->toByteArray());
        else
            value = RegistryValue::fromText(it->toString());
        registry.setValue(RegistryRoot::CurrentUser, reglayout::kUserKey, it.key(), value);
    }

    MainOptions controls;
    // The boxes are an input as well as an output, since a stored 0 does not untick all of them.
    controls.autoChange = controls.hotkey = controls.clearBrowser = controls.redial =
        controls.localLock = checkedBefore;
    // Marks options an aborted step must not touch.
    OptionGlobals options;
    // A completed step overwrites its marker, even with an empty key, because Defaults() does not
    // expect "untouched".
    options.AutoChangeMode = options.ClearOnChangeMode = options.DnsChoice = "untouched";
    const HotkeyRequest hotkey = RestoreMainOptions(registry, controls, options);

    // Differences are laid over the defaults. A misspelt field name would add an extra entry to
    // the map and make the comparison fail, so it cannot slip through.
    Fields expected = Defaults();
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        expected[it.key()] = it.value();
    QCOMPARE(Summary(controls, options, hotkey), expected);
}

void OptionRestoreTest::hotkeyCodes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code"); // -1: none
    QTest::newRow("F6") << "F6" << 0x75;
    // The function keys are consecutive: F6 is 0x75, so F12 lies six higher at 0x7B.
    QTest::newRow("F12") << "F12" << 0x7B;
    QTest::newRow("HOME") << "HOME" << 0x24;
    // Names are matched with their case, so "home" gives no code although "HOME" gives 0x24.
    QTest::newRow("lower case is another name") << "home" << -1;
    QTest::newRow("F5") << "F5" << -1;
}

void OptionRestoreTest::hotkeyCodes()
{
    QFETCH(QString, name);
    QFETCH(int, code);
    const auto got = HotkeyKeyCode(name);
    // The result is dereferenced just when it holds a code; -1 stands for no code and cannot be
    // mistaken for one of the expected codes.
    QCOMPARE(got ? int(*got) : -1, code);
}

// The restore works on plain structs instead of widgets, so a core application object is enough.
QTEST_GUILESS_MAIN(OptionRestoreTest)
#include "test_optionrestore.moc"
