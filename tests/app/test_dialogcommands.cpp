// The main window's account and settings commands, its option box at the connect and
// the close, and the IP-change hotkey.
#include "../dialogs/accountbackend.h"
#include "common/registrylayout.h"
#include "dialogs/dialogcommands.h"
#include "dialogs/passwordchangedialog.h"
#include "dialogs/registrationdialog.h"
#include "dialogs/settingsdialog.h"
#include "mainwindowfixture.h"
#include "modalwindow.h"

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

// A logged-in main window with the dialog commands connected.
struct Fixture
{
    Fixture() : main(QStringLiteral("[A]\nx=1\n"))
    {
        if (!backend.start())
            qFatal("reference back end: %s", qPrintable(backend.server.error()));
        commands = std::make_unique<DialogCommands>(
            main.window.get(),
            DialogCommands::Dependencies{main.state,
                                         main.messages,
                                         main.registry,
                                         *backend.client,
                                         QStringLiteral("http://centre.example/"),
                                         {},
                                         [this](const QString& a) { restores << a; },
                                         nullptr,
                                         {},
                                         QStringLiteral("lumvex")});
        ConnectDialogCommands(*main.window, *commands);
        QObject::connect(main.window.get(), &MainWindow::oneClickChangeRequested,
                         [this] { ++oneClickChanges; });
    }

    // Member order matters: members are destroyed in reverse, so `commands` goes first, while the
    // window, state, registry and back-end client it was built from still exist.
    test::AccountBackend backend;
    test::MainWindowFixture main;
    int oneClickChanges = 0;
    QStringList restores;
    std::unique_ptr<DialogCommands> commands;
};

// Answers the next modal dialog: records its class and closes it with `act`.
QString RunModal(QAction* action, const std::function<void(QDialog&)>& act)
{
    // Shared with the callback, which keeps its own reference in case no dialog appears and it
    // outlives this call. In that case the function returns an empty string, and a comparison with
    // a class name fails.
    const auto seen = std::make_shared<QString>();
    test::onNextModal<QDialog>([seen, act](QDialog& dialog) {
        *seen = QString::fromLatin1(dialog.metaObject()->className());
        act(dialog);
    });
    // The callback has to be set before this line, because the result is read straight after the
    // trigger returns. `act` must close the dialog.
    action->trigger();
    return *seen;
}

} // namespace

// Each slot builds its own Fixture, so registry values, options and registered keys do not carry
// over from one test to the next.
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
    // className() gives the name with its namespace, hence the prefix in the expected strings.
    QCOMPARE(RunModal(f.main.window->registerAction, cancel),
             QStringLiteral("lumvex::RegistrationDialog"));
    QCOMPARE(RunModal(f.main.window->changePasswordAction, cancel),
             QStringLiteral("lumvex::PasswordChangeDialog"));
    QCOMPARE(RunModal(f.main.window->settingsAction, cancel),
             QStringLiteral("lumvex::SettingsDialog"));
    QCOMPARE(RunModal(f.main.window->traySettingsAction, cancel),
             QStringLiteral("lumvex::SettingsDialog"));
}

void TestDialogCommands::settingsFromTheTrayAreStored()
{
    Fixture f;
    RunModal(f.main.window->traySettingsAction, [](QDialog& d) {
        // The cast is unchecked. It relies on the tray action opening a SettingsDialog, which
        // menuItemsOpenTheirDialogs verifies by class name.
        auto& settings = static_cast<SettingsDialog&>(d);
        settings.dnsGoogleButton->click();
        settings.okButton->click();
    });
    // The registry keeps the choice as an index in text form, "2" for the Google button, while the
    // options in memory hold the address pair itself. Both have to change when the dialog is
    // accepted.
    QCOMPARE(f.main.registry.value(RegistryRoot::CurrentUser, reglayout::kUserKey,
                                   reglayout::kSelectDnsIndex),
             RegistryValue::fromText("2"));
    QCOMPARE(f.main.state.options.DnsServers, QStringLiteral("8.8.8.8,8.8.4.4"));
}

void TestDialogCommands::rechargeOpensTheUserCentre()
{
    Fixture f;
    f.main.window->rechargeAction->trigger();
    // Comparing the whole list also proves that one click opens the address once. It is the
    // address handed to DialogCommands in the fixture.
    QCOMPARE(f.main.presenter.urls, QStringList{QStringLiteral("http://centre.example/")});
}

void TestDialogCommands::hotkeyPressClicksOneClickChange()
{
    Fixture f;
    // Registers the key directly, without the option box, so the test covers just the path from a
    // simulated press through the window to its oneClickChangeRequested signal.
    f.main.hotkey->registerKey(platform::kKeyF9);
    QVERIFY(f.main.keys.press(platform::kKeyF9));
    QCOMPARE(f.oneClickChanges, 1);
    f.main.hotkey->remove();
    // press() tells whether a registration took the key. After remove() it returns false, and the
    // count stays at 1.
    QVERIFY(!f.main.keys.press(platform::kKeyF9));
    QCOMPARE(f.oneClickChanges, 1);
}

void TestDialogCommands::startUpRegistersTheSavedHotkey()
{
    Fixture f;
    const QString key = reglayout::kUserKey;
    // The name and the enabling flag must be in the user's key before startUp() reads them. The
    // name is stored as text, the flag as a number.
    f.main.registry.setValue(RegistryRoot::CurrentUser, key, reglayout::kShortcutName,
                             RegistryValue::fromText("END"));
    f.main.registry.setValue(RegistryRoot::CurrentUser, key, reglayout::kShortcutKeyCheck,
                             RegistryValue::fromDword(1));
    f.main.startUp();
    // The size is compared first because a failed QCOMPARE leaves the test, so the index below is
    // not reached on an empty list.
    QCOMPARE(f.main.keys.registrations().size(), 1);
    QCOMPARE(f.main.keys.registrations()[0].keyCode, platform::kKeyEnd);
    f.main.keys.press(platform::kKeyEnd);
    QCOMPARE(f.oneClickChanges, 1);
}

void TestDialogCommands::saveOptionsReadsTheOptionBox()
{
    Fixture f;
    MainWindow& w = *f.main.window;
    w.autoChangeCheck->setChecked(true);
    w.autoChangeIntervalEdit->setText(QStringLiteral("60"));
    w.hotkeyCheck->setChecked(true);
    w.hotkeySelector->setCurrentText(QStringLiteral("F11"));
    w.localLockCheck->setChecked(true);

    // save() takes its values from the widgets: the checks below find them in the options, in the
    // registered keys and in the registry.
    QCOMPARE(f.main.optionBox->save(), OptionCheckResult::Passed);
    QCOMPARE(f.main.state.options.AutoChangeSeconds, QStringLiteral("60"));
    QCOMPARE(f.main.state.options.HotkeyName, QStringLiteral("F11"));
    // The lock mode is kept as text, and a ticked box is stored as "2", not as "1" or "true".
    QCOMPARE(f.main.state.options.LocalLockMode, QStringLiteral("2"));
    QCOMPARE(f.main.keys.registrations()[0].keyCode, platform::kKeyF11);
    QCOMPARE(
        f.main.registry.value(RegistryRoot::CurrentUser, reglayout::kUserKey, reglayout::kAclTime),
        RegistryValue::fromText("60"));

    // Automatic change is still ticked from the first part, so this tick makes the pair that
    // save() refuses. The same call that passed above now fails and shows the reason.
    w.redialCheck->setChecked(true);
    QCOMPARE(f.main.optionBox->save(), OptionCheckResult::Failed);
    QCOMPARE(f.main.presenter.lastText(), QStringLiteral("自动换IP和自动重拨不能同时启用"));
}

void TestDialogCommands::closeChecksStopAtANonNumber()
{
    Fixture f;
    f.main.window->redialIntervalEdit->setText(QStringLiteral("abc"));
    QCOMPARE(f.main.optionBox->checkForClose(), OptionCheckResult::NotANumber);
    QCOMPARE(f.main.presenter.lastText(), QStringLiteral("自动重拨间隔时间必须是整数秒"));
    // The check stops before the interval is stored, so the registry has no value for it at all,
    // not even the rejected text.
    QVERIFY(!f.main.registry.value(RegistryRoot::CurrentUser, reglayout::kUserKey,
                                   reglayout::kRedialTime));
}

// The fixture creates widgets, so the test needs the full QApplication that this macro sets up.
QTEST_MAIN(TestDialogCommands)
#include "test_dialogcommands.moc"
