#include "accountbackend.h"
#include "dialogs/registrationdialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace lumvex;
using refserver::Fault;
using refserver::FaultAction;
using refserver::ListenerRole;

namespace {

void Fill(RegistrationDialog& d, const QString& name, const QString& password,
          const QString& fullName)
{
    d.userIdEdit->setText(name);
    d.passwordEdit->setText(password);
    d.confirmPasswordEdit->setText(password);
    d.fullNameEdit->setText(fullName);
}

} // namespace

class TestRegistrationDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void replies_data();
    void replies();
    void registeredAccountLogsIn();
    void afterLoginPostsToTheServiceHost();
    void refusedInputSendsNothing_data();
    void refusedInputSendsNothing();
    void captions_data();
    void captions();
};

void TestRegistrationDialog::replies_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("setup"); // 0 as is, 1 closed, 2 slow, 3 ok+newline, 4 no listener
    QTest::addColumn<QString>("english");
    QTest::addColumn<bool>("closes");

    QTest::newRow("new name") << "fresh1" << 0 << "Successfully registered" << true;
    QTest::newRow("name taken") << "demo" << 0
                                << "User name already exists, please re-enter a new name" << false;
    QTest::newRow("registration stopped")
        << "fresh2" << 1 << "Has stopped registration function, please contact customer service"
        << false;
    QTest::newRow("reply after the time-out")
        << "fresh3" << 2 << "Registration failed, please try again" << false;
    QTest::newRow("ok followed by a line break")
        << "fresh4" << 3 << "Registration failed, please try again" << false;
    QTest::newRow("nothing listening")
        << "fresh5" << 4 << "Registration failed, please try again" << false;
}

void TestRegistrationDialog::replies()
{
    QFETCH(QString, name);
    QFETCH(int, setup);
    QFETCH(QString, english);
    QFETCH(bool, closes);

    refserver::Fixture fixture = refserver::Fixture::demo();
    if (setup == 1)
        fixture.registrationOpen = false;
    if (setup == 2)
        fixture.faults.append(Fault{QStringLiteral("user_self_new_save"), {}, 3000});
    if (setup == 3)
        fixture.faults.append(
            Fault{QStringLiteral("user_self_new_save"), {}, 0, FaultAction::TrailingNewline});
    test::AccountBackend backend(fixture);
    QVERIFY2(backend.start(setup == 4 ? QStringLiteral("127.0.0.1:1") : QString()),
             qPrintable(backend.server.error()));

    RegistrationDialog dialog(backend.context());
    dialog.show();
    Fill(dialog, name, QStringLiteral("secret9"), QStringLiteral("Tester"));
    dialog.submitButton->click();
    QVERIFY(test::WaitForReply(dialog));

    QCOMPARE(backend.recorder.boxes.size(), 1);
    QCOMPARE(backend.recorder.lastText(), english);
    // A success is information, a failure a warning.
    QCOMPARE(backend.recorder.boxes[0].icon,
             closes ? MessagePresenter::Icon::Information : MessagePresenter::Icon::Warning);
    QCOMPARE(backend.recorder.boxes[0].caption, QStringLiteral("Lumvex Client v8.1"));
    QCOMPARE(dialog.isVisible(), !closes);
    QCOMPARE(dialog.result() == QDialog::Accepted, closes);
}

void TestRegistrationDialog::registeredAccountLogsIn()
{
    test::AccountBackend backend;
    QVERIFY2(backend.start(), qPrintable(backend.server.error()));

    RegistrationDialog dialog(backend.context());
    dialog.show();
    // Surrounding spaces are typed in both password fields: they pass the comparison
    // and are not sent.
    Fill(dialog, QStringLiteral("  newbie7 "), QStringLiteral(" pass word9 "), QString());
    dialog.qqEdit->setText(QStringLiteral(" 10001"));
    dialog.submitButton->click();
    QVERIFY(test::WaitForReply(dialog));
    QCOMPARE(backend.recorder.lastText(), QStringLiteral("Successfully registered"));

    const auto posts = backend.server.log().forEndpoint(QStringLiteral("user_self_new_save"));
    QCOMPARE(posts.size(), 1);
    const refserver::RecordedRequest& post = posts[0];
    QCOMPARE(post.listener, QStringLiteral("account")); // no login yet
    QCOMPARE(post.version, QByteArray("HTTP/1.0"));
    QCOMPARE(post.fields.value("UserID"), QStringLiteral("newbie7"));
    QCOMPARE(post.fields.value("Upassword"), QStringLiteral("pass word9"));
    QCOMPARE(post.fields.value("Upassword2"), QStringLiteral("pass word9"));
    QCOMPARE(post.fields.value("User_QQ"), QStringLiteral("10001"));
    QCOMPARE(post.fields.value("usersid"), QStringLiteral("S-1-5-21-7-8-9-1000"));
    QCOMPARE(post.fields.value("usermac"), QStringLiteral("52-54-00-AB-CD-EF"));
    QCOMPARE(post.fields.value("userpcname"), QStringLiteral("TESTBOX"));
    QCOMPARE(post.fields.value("userosname"), QStringLiteral("Debian GNU/Linux 12 (64)"));
    QVERIFY(post.body.startsWith("UserID=newbie7&Upassword=pass%20word9&Upassword2="));

    // The back end accepts the new account: any reply but its refusals.
    const QString accepted = backend.login(QStringLiteral("newbie7"), QStringLiteral("pass word9"));
    QVERIFY2(!accepted.isEmpty() && accepted != QLatin1String("error") &&
                 accepted != QLatin1String("useup") && accepted != QLatin1String("expire"),
             qPrintable(accepted));
    QCOMPARE(backend.login(QStringLiteral("newbie7"), QStringLiteral(" pass word9 ")),
             QStringLiteral("error"));
}

void TestRegistrationDialog::afterLoginPostsToTheServiceHost()
{
    test::AccountBackend backend;
    QVERIFY2(backend.start(), qPrintable(backend.server.error()));
    QVERIFY(test::Discover(*backend.client));
    backend.client->rememberAccountUrls();

    RegistrationDialog dialog(backend.context());
    dialog.show();
    Fill(dialog, QStringLiteral("later1"), QStringLiteral("secret9"), QStringLiteral("x"));
    dialog.submitButton->click();
    QVERIFY(test::WaitForReply(dialog));
    const auto posts = backend.server.log().forEndpoint(QStringLiteral("user_self_new_save"));
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts[0].listener, QStringLiteral("service"));
}

void TestRegistrationDialog::refusedInputSendsNothing_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("focus");

    QTest::newRow("connected") << true << "fresh1"
                               << "secret9"
                               << "";
    QTest::newRow("Chinese name") << false << "用户"
                                  << "secret9"
                                  << "UserID";
    QTest::newRow("six spaces") << false << "fresh1"
                                << "      "
                                << "Upassword";
}

void TestRegistrationDialog::refusedInputSendsNothing()
{
    QFETCH(bool, connected);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, focus);

    test::AccountBackend backend;
    QVERIFY2(backend.start(), qPrintable(backend.server.error()));
    backend.state.connection.VpnConnected = connected;
    backend.state.login.LanguageCode = kSimplifiedChinese;

    RegistrationDialog dialog(backend.context());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    Fill(dialog, name, password, QStringLiteral("x"));
    dialog.addressEdit->setFocus();
    dialog.submitButton->click();
    QVERIFY(test::WaitForReply(dialog));

    QCOMPARE(backend.recorder.boxes.size(), 1);
    QCOMPARE(backend.recorder.boxes[0].icon, MessagePresenter::Icon::Warning);
    const QString expectedFocus = focus.isEmpty() ? QStringLiteral("User_Address") : focus;
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), expectedFocus);
    QVERIFY(dialog.isVisible());
    QVERIFY(backend.server.log().forEndpoint(QStringLiteral("user_self_new_save")).isEmpty());
}

void TestRegistrationDialog::captions_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("submit");

    QTest::newRow("English") << kEnglish << "Register"
                             << "Confirm Password:"
                             << "Submit";
    QTest::newRow("Simplified") << kSimplifiedChinese << "帐户注册"
                                << "确认密码:"
                                << "注册";
    QTest::newRow("Traditional") << kTraditionalChinese << ToTraditional("帐户注册")
                                 << ToTraditional("确认密码:") << ToTraditional("注册");
}

void TestRegistrationDialog::captions()
{
    QFETCH(int, language);
    QFETCH(QString, title);
    QFETCH(QString, confirm);
    QFETCH(QString, submit);

    test::AccountBackend backend;
    backend.state.login.LanguageCode = language;
    QVERIFY2(backend.start(), qPrintable(backend.server.error()));
    RegistrationDialog dialog(backend.context());
    dialog.show();
    QCOMPARE(dialog.windowTitle(), title);
    QCOMPARE(dialog.confirmPasswordCaption->text(), confirm);
    QCOMPARE(dialog.submitButton->text(), submit);
    QCOMPARE(dialog.size(),
             QSize(RegistrationDialog::kClientWidth, RegistrationDialog::kClientHeight));
    QVERIFY(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(dialog.passwordEdit->echoMode(), QLineEdit::Password);
}

QTEST_MAIN(TestRegistrationDialog)
#include "test_registrationdialog.moc"
