/*
 * Checks that triggering the main window's actions reaches the right dialog, and that what is
 * picked there ends up in both the registry and the shared option state. Every test builds its own
 * Fixture, which starts a reference back end, connects DialogCommands to the window and counts
 * one-click changes. A modal dialog blocks the call that opens it, so its handler is queued before
 * the action fires and closes the dialog from inside that call. Hotkeys are pressed on a simulated
 * source, and message texts and opened addresses are read back from the window's presenter.
 */
#include "../catalogue/mainwindowfixture.h"
#include "accountbackend.h"
#include "app/registrylayout.h"
#include "dialogs/dialogcommands.h"
#include "dialogs/form2.h"
#include "dialogs/form4.h"
#include "dialogs/form7.h"
#include "dialogs/mainhotkey.h"
#include "modalwindow.h"
#include "platform/sim/simglobalhotkey.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <memory>

using namespace lumvex;
using platform::RegistryRoot;
using platform::RegistryValue;

namespace {

// A logged-in main window with the dialog commands installed.
struct Fixture
{
    // The hooks pass through withCounter while the members are being initialised, so the window is
    // created with the counting callback already in place.
    explicit Fixture(frmmainHooks hooks = {})
        : main(QStringLiteral("[A]\nx=1\n"), withCounter(hooks))
    {
        // A QVERIFY here would merely return from the constructor and let the test go on with a
        // half-built fixture, so a failed start ends the run instead. The client is dereferenced
        // below, after the start has succeeded.
        if (!backend.start())
            qFatal("reference back end: %s", qPrintable(backend.server.error()));
        commands = std::make_unique<DialogCommands>(
            *main.window,
            DialogCommands::Dependencies{main.state,
                                         main.window->messages(),
                                         main.registry,
                                         hotkey,
                                         *backend.client,
                                         QStringLiteral("http://centre.example/"),
                                         {},
                                         [this](const QString& a) { restores << a; }});
        commands->install();
    }

    // Overwrites any onechangelineClick the caller passed and keeps the other hooks. The lambda
    // captures this, so a Fixture must stay where it was built.
    frmmainHooks withCounter(frmmainHooks hooks)
    {
        hooks.onechangelineClick = [this] { ++oneClickChanges; };
        return hooks;
    }

    // Members are destroyed in reverse order, so commands goes first, while the window, hotkey and
    // back end it was given still exist. oneClickChanges comes before main because main's hooks
    // refer to it, and hotkey follows keys because it is built from it.
    test::AccountBackend backend;
    int oneClickChanges = 0;
    test::MainWindowFixture main;
    platform::sim::SimGlobalHotkey keys;
    MainHotkey hotkey{keys};
    QStringList restores;
    std::unique_ptr<DialogCommands> commands;
};

// Answers the next modal dialog: records its class and closes it with `act`.
QString RunModal(QAction* action, const std::function<void(QDialog&)>& act)
{
    // Shared, because the handler is stored and runs later, from within trigger(). An empty result
    // means that no dialog was answered.
    const auto seen = std::make_shared<QString>();
    test::onNextModal<QDialog>([seen, act](QDialog& dialog) {
        *seen = QString::fromLatin1(dialog.metaObject()->className());
        act(dialog);
    });
    action->trigger();
    return *seen;
}

} // namespace

class TestDialogCommands : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void menuItemsOpenTheirDialogs();
    void settingsFromTheTrayAreStored();
    void rechargeOpensTheUserCentre();
    void hotkeyPressClicksOneClickChange();
    void startUpRegistersTheSavedHotkey();
    void saveOptionsReadsTheOptionBox();
    void closeChecksStopAtANonNumber();
};

void TestDialogCommands::menuItemsOpenTheirDialogs()
{
    Fixture f;
    const auto cancel = [](QDialog& d) { d.reject(); };
    // className() includes the namespace. N15 and N16 are separate actions that lead to the same
    // dialog class.
    QCOMPARE(RunModal(f.main.window->N11, cancel), QStringLiteral("lumvex::Form2"));
    QCOMPARE(RunModal(f.main.window->N4, cancel), QStringLiteral("lumvex::Form4"));
    QCOMPARE(RunModal(f.main.window->N15, cancel), QStringLiteral("lumvex::Form7"));
    QCOMPARE(RunModal(f.main.window->N16, cancel), QStringLiteral("lumvex::Form7"));
}

void TestDialogCommands::settingsFromTheTrayAreStored()
{
    Fixture f;
    RunModal(f.main.window->N16, [](QDialog& d) {
        // The cast is unchecked and relies on N16 opening a Form7, as menuItemsOpenTheirDialogs
        // verifies. sRadioButton3 stands for choice 2, so the index is stored as the text "2" and
        // the options receive that choice's server pair.
        auto& settings = static_cast<Form7&>(d);
        settings.sRadioButton3->click();
        settings.sButton1->click();
    });
    QCOMPARE(f.main.registry.value(RegistryRoot::CurrentUser, reglayout::kUserKey,
                                   reglayout::kSelectDnsIndex),
             RegistryValue::fromText("2"));
    QCOMPARE(f.main.state.options.DnsServers, QStringLiteral("8.8.8.8,8.8.4.4"));
}

void TestDialogCommands::rechargeOpensTheUserCentre()
{
    Fixture f;
    // No modal handler is queued, since this action hands the address given in Dependencies to the
    // presenter.
    f.main.window->N3->trigger();
    QCOMPARE(f.main.presenter.urls, QStringList{QStringLiteral("http://centre.example/")});
}

void TestDialogCommands::hotkeyPressClicksOneClickChange()
{
    Fixture f;
    // press() reports whether a registration took the key: true while F9 is registered, false once
    // RemoveHotKey has run, with the count staying at 1.
    f.main.window->SetHotKeyClick(platform::kKeyF9);
    QVERIFY(f.keys.press(platform::kKeyF9));
    QCOMPARE(f.oneClickChanges, 1);
    f.main.window->RemoveHotKey();
    QVERIFY(!f.keys.press(platform::kKeyF9));
    QCOMPARE(f.oneClickChanges, 1);
}

void TestDialogCommands::startUpRegistersTheSavedHotkey()
{
    Fixture f;
    const QString key = reglayout::kUserKey;
    // Both values have to be in place before startUp(), which acts on them. The name is stored as
    // text and the switch as a number. END then gives one registration, whose press raises the
    // click count.
    f.main.registry.setValue(RegistryRoot::CurrentUser, key, reglayout::kShortcutName,
                             RegistryValue::fromText("END"));
    f.main.registry.setValue(RegistryRoot::CurrentUser, key, reglayout::kShortcutKeyCheck,
                             RegistryValue::fromDword(1));
    f.main.startUp();
    QCOMPARE(f.keys.registrations().size(), 1);
    QCOMPARE(f.keys.registrations()[0].keyCode, platform::kKeyEnd);
    f.keys.press(platform::kKeyEnd);
    QCOMPARE(f.oneClickChanges, 1);
}

void TestDialogCommands::saveOptionsReadsTheOptionBox()
{
    Fixture f;
    frmmain& w = *f.main.window;
    w.aclcheck->setChecked(true);
    w.acltime->setText(QStringLiteral("60"));
    w.shortcutkeycheck->setChecked(true);
    w.shortcutname->setCurrentText(QStringLiteral("F11"));
    w.stoplocalcheck->setChecked(true);

    QCOMPARE(f.commands->SaveOptions(), OptionCheckResult::Passed);
    QCOMPARE(f.main.state.options.AutoChangeSeconds, QStringLiteral("60"));
    QCOMPARE(f.main.state.options.HotkeyName, QStringLiteral("F11"));
    // A ticked box is held in the options as the text "2", not as a boolean.
    QCOMPARE(f.main.state.options.LocalLockMode, QStringLiteral("2"));
    QCOMPARE(f.keys.registrations()[0].keyCode, platform::kKeyF11);
    QCOMPARE(
        f.main.registry.value(RegistryRoot::CurrentUser, reglayout::kUserKey, reglayout::kAclTime),
        RegistryValue::fromText("60"));

    // The automatic change is still ticked from the first save, so ticking redial as well creates
    // the forbidden pair and the save is refused with a message.
    w.redialcheck->setChecked(true);
    QCOMPARE(f.commands->SaveOptions(), OptionCheckResult::Failed);
    QCOMPARE(f.main.presenter.lastText(), QStringLiteral("自动换IP和自动重拨不能同时启用"));
}

void TestDialogCommands::closeChecksStopAtANonNumber()
{
    Fixture f;
    // "abc" is not a whole number of seconds, so the check yields NotANumber with a message, and
    // no redial time is written to the user's key.
    f.main.window->redialtime->setText(QStringLiteral("abc"));
    QCOMPARE(f.commands->CheckOptionsForClose(), OptionCheckResult::NotANumber);
    QCOMPARE(f.main.presenter.lastText(), QStringLiteral("自动重拨间隔时间必须是整数秒"));
    QVERIFY(!f.main.registry.value(RegistryRoot::CurrentUser, reglayout::kUserKey,
                                   reglayout::kRedialTime));
}

QTEST_MAIN(TestDialogCommands)
#include "test_dialogcommands.moc"
