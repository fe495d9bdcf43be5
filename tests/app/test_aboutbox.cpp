// The about box: title and version, the back end, the licence and the logs, per language,
// and from the main window's menu.
#include "app/aboutbox.h"
#include "common/appstate.h"
#include "common/language.h"
#include "mainwindowfixture.h"
#include "presenterrecorder.h"

#include <QAction>
#include <QTest>

using namespace lumvex;

namespace {

// Each host differs from the others, so a missing one can't be hidden by another's text. The
// version "8.1" and the menu name "Connection log" come back in the expected texts of the rows.
AboutFacts Facts(const QString& serviceHost)
{
    Hosts hosts;
    hosts.PrimaryCheckHost = QStringLiteral("check1.example:8006");
    hosts.FallbackCheckHost = QStringLiteral("check2.example:8005");
    hosts.AccountHost = QStringLiteral("user.example:8000");
    hosts.BannerHost = QStringLiteral("www.example:8006");
    hosts.NoticeHost = QStringLiteral("notice.example:8006");
    return {QStringLiteral("8.1"), hosts, serviceHost, QStringLiteral("Connection log")};
}

} // namespace

// content() shows the box directly with made-up facts, once for each language; fromTheMenu() goes
// through the main window, to check that the real facts reach the box.
class TestAboutBox : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void content_data();
    void content();
    void fromTheMenu();
};

// A row's last column holds only what depends on its language or login; content() adds the facts
// that are the same for each row.
void TestAboutBox::content_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("serviceHost"); // "" before a login
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QStringList>("alsoHolds"); // in this language

    QTest::newRow("English, logged in")
        << kEnglish << "10.0.0.9:8080"
        << "About"
        << "Lumvex Client v8.1"
        << QStringList{"Version 8.1", "in use: 10.0.0.9:8080",
                       "Licence:", "Logs:", "the menu \"Connection log\""};
    // The empty service host stands for the time before a login, when the box must not show the
    // address the other two rows use.
    QTest::newRow("Simplified, before a login")
        << kSimplifiedChinese << ""
        << "关于"
        << "Lumvex v8.1" << QStringList{"版本 8.1", "检测：", "帐户：", "许可：", "记录："};
    QTest::newRow("Traditional, logged in")
        << kTraditionalChinese << "10.0.0.9:8080"
        << "關於"
        << "Lumvex v8.1" << QStringList{"版本 8.1", "檢測：", "帳戶：", "許可：", "10.0.0.9:8080"};
}

void TestAboutBox::content()
{
    QFETCH(int, language);
    QFETCH(QString, serviceHost);
    QFETCH(QString, caption);
    QFETCH(QString, firstLine);
    QFETCH(QStringList, alsoHolds);

    test::PresenterRecorder recorder;
    // The language is fixed for the row by a callback that returns the fetched value, so no
    // application state is needed.
    const Messages messages(recorder, [language] { return language; });
    AboutBox(messages, Facts(serviceHost)).show(nullptr);
    // Checked before the box is read, since a failed comparison leaves the function and boxes[0]
    // needs an entry.
    QCOMPARE(recorder.boxes.size(), 1);
    const MessagePresenter::Box& box = recorder.boxes[0];
    QCOMPARE(box.caption, caption);
    QCOMPARE(box.buttons, MessagePresenter::Buttons::Ok);
    QVERIFY(box.selectableText); // hosts and commands to copy
    QCOMPARE(box.text.split(QLatin1Char('\n')).first(), firstLine);

    // The facts are there in every language: every host, the licence's contact and file,
    // the service's log command.
    QStringList facts{"check1.example:8006",  "check2.example:8005",       "user.example:8000",
                      "www.example:8006",     "notice.example:8006",       AboutBox::kContact,
                      AboutBox::kLicenceFile, AboutBox::kServiceLogCommand};
    for (const QString& expected : facts + alsoHolds)
        QVERIFY2(box.text.contains(expected), qPrintable(expected + " in:\n" + box.text));
    // Works in both directions: the address must be there when a service host was given and absent
    // when it was empty.
    QCOMPARE(box.text.contains(QStringLiteral("10.0.0.9")), !serviceHost.isEmpty());
}

void TestAboutBox::fromTheMenu()
{
    // The hosts the program takes at its start, the host in use and the connection log's
    // menu as the window shows it.
    qputenv("LUMVEX_PRIMARY_CHECK_HOST", "first.check.example:1234");
    // Made while the variable is set, and the variable stays set until the box has been shown, so
    // the host is found whether it is read at creation or on the trigger.
    test::MainWindowFixture f("[A]\nx=1\n");
    MainWindow& w = *f.window;
    f.state.login.LanguageCode = kEnglish;
    // Replaces the address the fixture put there, so the text must come from the state as it is
    // when the box opens.
    f.state.login.ServiceHost = QStringLiteral("service.example:8080");
    // Changing the language code alone doesn't touch labels already set; the menu text compared
    // below has to be in the box's language.
    w.relabel(kEnglish);
    w.aboutAction->trigger();
    // Removed before the first check, because a failing check returns at once and would leave the
    // variable set for whatever runs later in this process.
    qunsetenv("LUMVEX_PRIMARY_CHECK_HOST");
    QCOMPARE(f.presenter.boxes.size(), 1);
    const QString text = f.presenter.boxes[0].text;
    QVERIFY2(text.contains(QStringLiteral("first.check.example:1234")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("in use: service.example:8080")), qPrintable(text));
    // The ampersand only marks the menu's shortcut letter, so it is taken out before the name is
    // looked for in quotes.
    QString menu = w.connectionLogAction->text();
    menu.remove(QLatin1Char('&'));
    QVERIFY2(text.contains(QLatin1Char('"') + menu + QLatin1Char('"')), qPrintable(text));
}

QTEST_MAIN(TestAboutBox)
#include "test_aboutbox.moc"
