// The program's start: the main window's creation runs the login; without an accepted
// account nothing else is made, with one the hidden windows follow.
#include "app/application.h"
#include "app/loginwindow.h"
#include "app/mainwindow.h"
#include "app/qttranslations.h"
#include "common/language.h"
#include "common/registrylayout.h"
#include "loginrig.h"
#include "platform/sim/simglobalhotkey.h"
#include "platform/sim/simicmpecho.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace lumvex;

// Each test builds its own Application over simulated platform services, with a real back end on
// local listeners. The login window runs modally inside start(), so what the user does there is
// always arranged beforehand with one of the rig's onNextModal helpers.
class TestApplication : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void start_data();
    void start();
    void optionsAtConnectAndClose();
    void qtTextsFollowTheLanguage_data();
    void qtTextsFollowTheLanguage();
};

namespace {

// Counts hidden windows too, since topLevelWidgets() lists widgets whether or not they are shown.
// That makes it usable for windows that are created but never opened here.
int topLevelsNamed(const QString& name)
{
    int count = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        count += w->objectName() == name ? 1 : 0;
    return count;
}

} // namespace

void TestApplication::start_data()
{
    QTest::addColumn<QString>("action"); // in the login window
    QTest::addColumn<bool>("started");

    QTest::newRow("close box: quiet end") << "close" << false;
    QTest::newRow("refused, then closed") << "refused" << false;
    QTest::newRow("accepted: the hidden windows follow") << "accept" << true;
}

void TestApplication::start()
{
    QFETCH(QString, action);
    QFETCH(bool, started);

    // Only the back end and its hosts are used; the rig's own windows are not created, as the
    // Application makes its own.
    test::LoginRig rig; // for its back end
    QVERIFY2(rig.startBackend(), qPrintable(rig.error()));
    PlatformServices platform;
    platform.registry = std::make_unique<platform::SimRegistry>();
    platform.dataProtection = std::make_unique<platform::SimDataProtection>();
    platform.icmpEcho = std::make_unique<platform::SimIcmpEcho>();
    auto recorder = std::make_unique<test::PresenterRecorder>();
    // Taken before the recorder is moved into the Application, which owns it from then on; the
    // reference is good as long as `app` lives.
    test::PresenterRecorder& boxes = *recorder;
    Application app(std::move(platform), rig.hosts(), ClientUrls::FromBuildConfig(),
                    std::move(recorder));

    // Has to be armed before start(), which doesn't return until the login window is done.
    test::LoginRig::onNextModal<LoginWindow>([&](LoginWindow& login) {
        if (action != QLatin1String("close")) {
            login.userNameEdit->setText(QStringLiteral("demo"));
            login.passwordEdit->setText(action == QLatin1String("accept") ? "demo123" : "wrong");
            login.loginButton->click();
            // The window is not closed until the login has ended, so the "refused" row closes it
            // after the answer and not in the middle of a request.
            QVERIFY(QTest::qWaitFor([&login] { return !login.loginRunning(); }, 60000));
        }
        // An accepted login ends the window by itself; the other two rows need the close to let
        // start() return.
        if (action != QLatin1String("accept"))
            login.close();
    });
    QCOMPARE(app.start(), started);
    QCOMPARE(app.state().login.LoggedIn, started);
    QVERIFY(app.mainWindow() != nullptr);
    QVERIFY(!app.mainWindow()->isVisible());
    QCOMPARE(topLevelsNamed(QStringLiteral("frmlogin")), 0); // destroyed after its run
    // The main window exists in each row, but these two are made only after an accepted login,
    // which shows that a failed start stops before them.
    QCOMPARE(topLevelsNamed(QStringLiteral("Form1")), started ? 1 : 0);
    QCOMPARE(topLevelsNamed(QStringLiteral("Form6")), started ? 1 : 0);
    // The wrong password gives one message. Closing adds none, so the "close" row ends with no box
    // at all.
    QCOMPARE(boxes.boxes.size(), action == QLatin1String("refused") ? 1 : 0);
    if (started) {
        QCOMPARE(app.mainWindow()->windowTitle(), QStringLiteral("Lumvex v8.1"));
        QVERIFY(!app.catalogue().listAreas().isEmpty());
    }
}

// The option box is checked and saved when a connection starts and when the window
// closes; a failing check refuses the close.
void TestApplication::optionsAtConnectAndClose()
{
    test::LoginRig rig;
    QVERIFY2(rig.startBackend(), qPrintable(rig.error()));
    PlatformServices platform;
    auto registry = std::make_unique<platform::SimRegistry>();
    auto keys = std::make_unique<platform::sim::SimGlobalHotkey>();
    // References to the simulated store and hotkeys are kept because their owners are moved into
    // `platform`, and from there into the Application.
    platform::SimRegistry& store = *registry;
    platform::sim::SimGlobalHotkey& hotkeys = *keys;
    platform.registry = std::move(registry);
    platform.globalHotkey = std::move(keys);
    platform.dataProtection = std::make_unique<platform::SimDataProtection>();
    platform.icmpEcho = std::make_unique<platform::SimIcmpEcho>();
    auto recorder = std::make_unique<test::PresenterRecorder>();
    test::PresenterRecorder& boxes = *recorder;
    Application app(std::move(platform), rig.hosts(), ClientUrls::FromBuildConfig(),
                    std::move(recorder));
    test::LoginRig::logInOnNextModal();
    QVERIFY(app.start());
    MainWindow& w = *app.mainWindow();
    // start() leaves the window hidden; it is shown so that the refused close below can be told
    // from an accepted one by its visibility.
    w.show();
    const auto stored = [&store](const QString& name) {
        return store.value(platform::RegistryRoot::CurrentUser, reglayout::kUserKey, name);
    };

    w.hotkeyCheck->setChecked(true);
    w.hotkeySelector->setCurrentText(QStringLiteral("F8"));
    // The click is what has the options checked and saved: the F8 registration and the stored "F8"
    // below both follow from it.
    w.connectButton->click();
    QVERIFY(!hotkeys.registrations().isEmpty());
    QCOMPARE(hotkeys.registrations().last().keyCode, platform::kKeyF8);
    QVERIFY(hotkeys.press(platform::kKeyF8));
    QCOMPARE(stored(reglayout::kShortcutName), platform::RegistryValue::fromText("F8"));

    // Just under the limit of 30 seconds, so the check fails: the close is refused, the window
    // stays, and the store keeps "180" instead of taking "29".
    w.autoChangeIntervalEdit->setText(QStringLiteral("29"));
    QVERIFY(!w.close());
    QVERIFY(w.isVisible());
    QCOMPARE(boxes.lastText(), QStringLiteral("间隔时间不能小于30秒"));
    QCOMPARE(stored(reglayout::kAclTime), platform::RegistryValue::fromText("180"));

    // A value above the limit lets the same close through, and this time it is stored.
    w.autoChangeIntervalEdit->setText(QStringLiteral("45"));
    QVERIFY(w.close());
    QCOMPARE(stored(reglayout::kAclTime), platform::RegistryValue::fromText("45"));
    QVERIFY(!hotkeys.press(platform::kKeyF8)); // given back at the close
}

// Qt's own texts (here the OK of its standard buttons) follow the remembered language and
// every choice in the login window's language list.
void TestApplication::qtTextsFollowTheLanguage_data()
{
    QTest::addColumn<QString>("savedLanguage"); // "savelang"; empty: none saved
    QTest::addColumn<QString>("atStart");

    QTest::newRow("none saved: Simplified") << ""
                                            << "确定";
    QTest::newRow("English saved") << "1"
                                   << "OK";
    QTest::newRow("Traditional saved") << "2"
                                       << "確定";
}

void TestApplication::qtTextsFollowTheLanguage()
{
    QFETCH(QString, savedLanguage);
    QFETCH(QString, atStart);

    // Only the two Chinese catalogues are needed, since the English text is the source text
    // itself. Without them the test is skipped, as the lookups would give "OK" throughout.
    for (const int language : {kSimplifiedChinese, kTraditionalChinese}) {
        const QString catalogue = QtTranslations::catalogueFor(language);
        if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QLatin1Char('/') +
                           catalogue + QStringLiteral(".qm")))
            QSKIP("Qt's translations are not installed (scripts/setup installs "
                  "qt6-translations-l10n)");
    }
    test::LoginRig rig;
    QVERIFY2(rig.startBackend(), qPrintable(rig.error()));
    PlatformServices platform;
    auto registry = std::make_unique<platform::SimRegistry>();
    // With an empty column nothing is written, so the program finds no value at all rather than an
    // empty one.
    if (!savedLanguage.isEmpty())
        registry->setValue(platform::RegistryRoot::CurrentUser, reglayout::kUserKey,
                           reglayout::kSaveLang, platform::RegistryValue::fromText(savedLanguage));
    platform.registry = std::move(registry);
    platform.dataProtection = std::make_unique<platform::SimDataProtection>();
    platform.icmpEcho = std::make_unique<platform::SimIcmpEcho>();
    Application app(std::move(platform), rig.hosts(), ClientUrls::FromBuildConfig(),
                    std::make_unique<test::PresenterRecorder>());

    // Looks the text up anew at each call, so the result shows which translation is installed at
    // that moment.
    const auto ok = [] { return QCoreApplication::translate("QPlatformTheme", "OK"); };
    QStringList seen;
    test::LoginRig::onNextModal<LoginWindow>([&](LoginWindow& login) {
        seen << ok();
        // English, Traditional, then Simplified. With "1" saved, the samples are "OK" at the
        // start, then "OK", "確定" and "确定".
        for (const int index : {1, 2, 0}) {
            login.languageSelector->setCurrentIndex(index);
            // Called directly because setCurrentIndex() doesn't emit the combo box's activated
            // signal, which is kept for a user's own choice.
            login.languageChosen();
            seen << ok();
        }
        login.close();
    });
    // The window was closed without a login, so the start fails as it should; the four samples
    // were taken while it was still open.
    QVERIFY(!app.start());
    QCOMPARE(seen, (QStringList{atStart, "OK", "確定", "确定"}));
}

QTEST_MAIN(TestApplication)
#include "test_application.moc"
