/*
 * Exercises loading and saving of the settings dialog's state without creating a dialog.
 * LoadSettingsDialog turns the stored registry values into a checked choice, custom text and tray
 * flag, and updates the shared options on the way. SaveSettingsDialog goes in the other direction
 * and may also call back to put the machine's own DNS in place again. The tests run both against a
 * simulated registry, mostly from data tables, and use marker texts such as "kept" and "old" to
 * tell an option that was left alone from one that was rewritten.
 */
#include "common/registrylayout.h"
#include "dialogs/dnssettings.h"
#include "platform/sim/simregistry.h"

#include <QTest>

using namespace lumvex;
using platform::RegistryRoot;
using platform::RegistryValue;

namespace {

void Put(platform::Registry& r, const QString& name, const RegistryValue& v)
{
    r.setValue(RegistryRoot::CurrentUser, reglayout::kUserKey, name, v);
}

// Gives an empty optional for an absent value, which lets a test tell "not written" from "written
// as empty text".
std::optional<RegistryValue> Stored(const platform::Registry& r, const QString& name)
{
    return r.value(RegistryRoot::CurrentUser, reglayout::kUserKey, name);
}

} // namespace

// Makes the enum usable as a test data column, which carries its values through QVariant. The
// macro belongs at global scope, hence the qualified name.
Q_DECLARE_METATYPE(lumvex::SettingsSaveResult)

class TestDnsSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void load_data();
    void load();
    void loadTrayOption();
    void save_data();
    void save();
    void defaultChoicePutsTheMachineBack_data();
    void defaultChoicePutsTheMachineBack();
    void refusedCustomSavesNothing_data();
    void refusedCustomSavesNothing();
};

void TestDnsSettings::load_data()
{
    QTest::addColumn<QVariant>("stored"); // invalid: absent; int: a number value
    QTest::addColumn<QString>("value");   // "selectdnsvalue"
    QTest::addColumn<int>("checked");
    QTest::addColumn<QString>("servers");
    QTest::addColumn<QString>("customBox");

    // Stored beside the index in all rows but "6 without servers", so the servers column shows
    // whether the choice lets the saved list through.
    const QString saved = QStringLiteral("1.1.1.1,9.9.9.9");
    QTest::newRow("absent") << QVariant() << saved << 1 << QString() << kInitialCustomDns;
    // Empty text counts as choice 1, just like a missing index, and clears the server list.
    QTest::newRow("empty") << QVariant(QString()) << saved << 1 << QString() << kInitialCustomDns;
    QTest::newRow("1 ignores the stored value")
        << QVariant(QStringLiteral("1")) << saved << 1 << QString() << kInitialCustomDns;
    // Choices 4 and 6 both take the saved list into the options, but 6 also copies it into the
    // custom box. With nothing saved, the box keeps its initial text.
    QTest::newRow("4") << QVariant(QStringLiteral("4")) << saved << 4 << saved << kInitialCustomDns;
    QTest::newRow("6 shows the saved servers")
        << QVariant(QStringLiteral("6")) << saved << 6 << saved << saved;
    QTest::newRow("6 without servers")
        << QVariant(QStringLiteral("6")) << QString() << 6 << QString() << kInitialCustomDns;
    // Unknown text leaves every button unchecked, reported as 0, and does not touch the server
    // list in the options.
    QTest::newRow("7 checks nothing") << QVariant(QStringLiteral("7")) << saved << 0
                                      << QStringLiteral("kept") << kInitialCustomDns;
    // The index is matched as text, so "04" is not taken for 4.
    QTest::newRow("04 checks nothing") << QVariant(QStringLiteral("04")) << saved << 0
                                       << QStringLiteral("kept") << kInitialCustomDns;
    // A number falls back to choice 1, yet unlike a missing index it leaves the server list as it
    // was.
    QTest::newRow("number value is ignored")
        << QVariant(3) << saved << 1 << QStringLiteral("kept") << kInitialCustomDns;
}

void TestDnsSettings::load()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, value);
    QFETCH(int, checked);
    QFETCH(QString, servers);
    QFETCH(QString, customBox);

    platform::SimRegistry registry;
    Put(registry, reglayout::kSelectDnsValue, RegistryValue::fromText(value));
    // A null QString inside a QVariant still has the QString type, so the "empty" row stores empty
    // text, while a default QVariant stores nothing at all.
    if (stored.typeId() == QMetaType::QString)
        Put(registry, reglayout::kSelectDnsIndex, RegistryValue::fromText(stored.toString()));
    else if (stored.isValid())
        Put(registry, reglayout::kSelectDnsIndex, RegistryValue::fromDword(stored.toUInt()));
    OptionGlobals options;
    // Marker that survives when the load leaves the list alone; an empty result means that it was
    // cleared on purpose.
    options.DnsServers = QStringLiteral("kept");

    const SettingsDialogState state = LoadSettingsDialog(registry, options);
    QCOMPARE(state.checkedChoice, checked);
    QCOMPARE(options.DnsServers, servers);
    QCOMPARE(state.customServers, customBox);
}

void TestDnsSettings::loadTrayOption()
{
    platform::SimRegistry registry;
    OptionGlobals options;
    // The same options object goes through all three loads. The last one therefore shows the mode
    // being set back from "2" to "1", not merely staying at its initial value.
    QVERIFY(!LoadSettingsDialog(registry, options).minimizeToTray);
    QCOMPARE(options.MinimizeOnConnectMode, QStringLiteral("1"));

    Put(registry, reglayout::kTaskMinCheck, RegistryValue::fromDword(1));
    QVERIFY(LoadSettingsDialog(registry, options).minimizeToTray);
    QCOMPARE(options.MinimizeOnConnectMode, QStringLiteral("2"));

    Put(registry, reglayout::kTaskMinCheck, RegistryValue::fromText("1")); // wrong type
    QVERIFY(!LoadSettingsDialog(registry, options).minimizeToTray);
    QCOMPARE(options.MinimizeOnConnectMode, QStringLiteral("1"));
}

void TestDnsSettings::save_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("custom");
    QTest::addColumn<QString>("servers");

    QTest::newRow("default") << 1 << QString() << QString();
    QTest::newRow("Google") << 2 << QString() << QStringLiteral("8.8.8.8,8.8.4.4");
    QTest::newRow("Ali") << 3 << QString() << QStringLiteral("223.5.5.5,223.6.6.6");
    QTest::newRow("OpenDNS") << 4 << QString() << QStringLiteral("208.67.222.222,208.67.220.220");
    QTest::newRow("secure") << 5 << QString() << QStringLiteral("114.114.114.119,114.114.115.119");
    // The spaces pass the address check and are stored unchanged, so readers of the saved list
    // have to cope with them.
    QTest::newRow("custom, as typed")
        << 6 << QStringLiteral(" 1.2.3.4, 5.6.7.8") << QStringLiteral(" 1.2.3.4, 5.6.7.8");
    QTest::newRow("custom, one address")
        << 6 << QStringLiteral("1.2.3.4") << QStringLiteral("1.2.3.4");
}

void TestDnsSettings::save()
{
    QFETCH(int, choice);
    QFETCH(QString, custom);
    QFETCH(QString, servers);

    platform::SimRegistry registry;
    OptionGlobals options;
    options.DnsServers = QStringLiteral("old");
    const NetworkFlags network; // the machine's DNS untouched
    int restores = 0;
    // Must not run for any row, choice 1 included, because default network flags do not mark the
    // machine's DNS as overridden.
    const auto setLocalDns = [&](const QString&) { ++restores; };

    QCOMPARE(SaveSettingsDialog({choice, custom, true}, registry, options, network, setLocalDns),
             SettingsSaveResult::Saved);
    QCOMPARE(options.DnsServers, servers);
    // The index is written as text and the tray flag as a number. These types matter, since the
    // load tests show that a value of the wrong type is not honoured.
    QCOMPARE(Stored(registry, reglayout::kSelectDnsIndex),
             RegistryValue::fromText(QString::number(choice)));
    QCOMPARE(Stored(registry, reglayout::kSelectDnsValue), RegistryValue::fromText(servers));
    QCOMPARE(Stored(registry, reglayout::kTaskMinCheck), RegistryValue::fromDword(1));
    QCOMPARE(options.MinimizeOnConnectMode, QStringLiteral("2"));
    QCOMPARE(restores, 0);

    // What was saved comes back when the dialog is made again.
    OptionGlobals reloaded;
    // Starts from fresh options, so the server list can come only from the registry.
    const SettingsDialogState state = LoadSettingsDialog(registry, reloaded);
    QCOMPARE(state.checkedChoice, choice);
    QCOMPARE(reloaded.DnsServers, servers);
    QVERIFY(state.minimizeToTray);
}

void TestDnsSettings::defaultChoicePutsTheMachineBack_data()
{
    QTest::addColumn<QString>("dnsMode");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("calls");

    // Mode "2" marks the machine's DNS as overridden. With kind "2" the callback then receives the
    // recorded address list.
    QTest::newRow("static servers") << "2"
                                    << "2" << QStringList{"10.0.0.53,10.0.0.54"};
    // For learned servers the callback gets the argument "aa" in place of addresses, even though
    // the test records an address list here too.
    QTest::newRow("learned servers") << "2"
                                     << "3" << QStringList{"aa"};
    // Restoring needs both an overridden machine and a known kind; this row lacks the first and
    // the next row lacks the second.
    QTest::newRow("not overridden") << "1"
                                    << "2" << QStringList{};
    QTest::newRow("no record of the kind") << "2"
                                           << "" << QStringList{};
}

void TestDnsSettings::defaultChoicePutsTheMachineBack()
{
    QFETCH(QString, dnsMode);
    QFETCH(QString, kind);
    QFETCH(QStringList, calls);

    platform::SimRegistry registry;
    OptionGlobals options;
    options.DnsServers = QStringLiteral("8.8.8.8,8.8.4.4");
    NetworkFlags network;
    network.DnsMode = dnsMode;
    network.OriginalDnsKind = kind;
    network.OriginalDnsServers = QStringLiteral("10.0.0.53,10.0.0.54");
    QStringList seen;

    // Choosing the default clears the server list whether or not a restore was called for, so the
    // checks after the calls are the same for all rows.
    SaveSettingsDialog({1, QString(), false}, registry, options, network,
                       [&](const QString& arg) { seen << arg; });
    QCOMPARE(seen, calls);
    QCOMPARE(options.DnsServers, QString());
    // An unticked box is written as 0 rather than left out of the key.
    QCOMPARE(Stored(registry, reglayout::kTaskMinCheck), RegistryValue::fromDword(0));
    QCOMPARE(options.MinimizeOnConnectMode, QStringLiteral("1"));
}

void TestDnsSettings::refusedCustomSavesNothing_data()
{
    QTest::addColumn<QString>("custom");
    QTest::addColumn<SettingsSaveResult>("result");

    const auto invalid = SettingsSaveResult::CustomDnsInvalid;
    QTest::newRow("empty") << QString() << SettingsSaveResult::CustomDnsEmpty;
    QTest::newRow("a word and an octet over 255") << QStringLiteral("abc,999.1.1.1") << invalid;
    QTest::newRow("one good, one bad") << QStringLiteral("1.1.1.1,9.9.9") << invalid;
    QTest::newRow("semicolon") << QStringLiteral("1.1.1.1;9.9.9.9") << invalid;
    // This text is not empty, so it is reported as invalid and not as empty, although it holds no
    // address.
    QTest::newRow("separators only") << QStringLiteral(" , ") << invalid;
    QTest::newRow("a host name") << QStringLiteral("dns.example") << invalid;
}

void TestDnsSettings::refusedCustomSavesNothing()
{
    QFETCH(QString, custom);
    QFETCH(SettingsSaveResult, result);

    platform::SimRegistry registry;
    OptionGlobals options;
    options.DnsServers = QStringLiteral("old");
    QCOMPARE(SaveSettingsDialog({6, custom, true}, registry, options, NetworkFlags{}, {}), result);
    // The custom text is checked ahead of all writes. The tray box is ticked in this call, yet
    // neither its mode nor its registry value changes.
    QCOMPARE(options.DnsServers, QStringLiteral("old"));
    QCOMPARE(options.MinimizeOnConnectMode, QStringLiteral("1"));
    QVERIFY(!Stored(registry, reglayout::kSelectDnsIndex));
    QVERIFY(!Stored(registry, reglayout::kTaskMinCheck));
}

// Nothing here creates a widget, so a core application object is enough and no display is needed.
QTEST_GUILESS_MAIN(TestDnsSettings)
#include "test_dnssettings.moc"
