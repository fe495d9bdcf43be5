#include "accountbackend.h"
#include "dialogs/passwordchangedialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace lumvex;
using refserver::Fault;

class TestPasswordChangeDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void replies_data();
    void replies();
    void changedPasswordLogsIn();
    void refusedInputSendsNothing();
    void closedWhileSendingStillTellsTheReply();
};

void TestPasswordChangeDialog::replies_data()
{
    QTest::addColumn<QString>("oldPassword");
    QTest::addColumn<int>("setup"); // 0 as is, 1 slow reply, 2 nothing listening
    QTest::addColumn<QString>("english");
    QTest::addColumn<bool>("closes");

    QTest::newRow("changed") << "demo123" << 0 << "Successfully updated" << true;
    QTest::newRow("wrong old password")
        << "wrong1" << 0 << "The user name or password is incorrect, please check and try again"
        << false;
    QTest::newRow("reply after the time-out")
        << "demo123" << 1 << "update failed, please try again later" << false;
    QTest::newRow("nothing listening")
        << "demo123" << 2 << "update failed, please try again later" << false;
}

void TestPasswordChangeDialog::replies()
{
    QFETCH(QString, oldPassword);
    QFETCH(int, setup);
    QFETCH(QString, english);
    QFETCH(bool, closes);

    refserver::Fixture fixture = refserver::Fixture::demo();
    if (setup == 1)
        fixture.faults.append(Fault{QStringLiteral("mypass_save"), {}, 3000});
    test::AccountBackend backend(fixture);
    QVERIFY2(backend.start(setup == 2 ? QStringLiteral("127.0.0.1:1") : QString()),
             qPrintable(backend.server.error()));

    PasswordChangeDialog dialog(backend.context());
    dialog.show();
    dialog.userIdEdit->setText(QStringLiteral("demo"));
    dialog.oldPasswordEdit->setText(oldPassword);
    dialog.newPasswordEdit->setText(QStringLiteral("brandnew1"));
    dialog.confirmPasswordEdit->setText(QStringLiteral("brandnew1"));
    dialog.submitButton->click();
    QVERIFY(test::WaitForReply(dialog));

    QCOMPARE(backend.recorder.boxes.size(), 1);
    QCOMPARE(backend.recorder.lastText(), english);
    // A success is information, a failure a warning.
    QCOMPARE(backend.recorder.boxes[0].icon,
             closes ? MessagePresenter::Icon::Information : MessagePresenter::Icon::Warning);
    QCOMPARE(dialog.isVisible(), !closes);
}

void TestPasswordChangeDialog::changedPasswordLogsIn()
{
    test::AccountBackend backend;
    QVERIFY2(backend.start(), qPrintable(backend.server.error()));
    backend.state.login.UserName = QStringLiteral("demo");
    backend.state.login.UserPassword = QStringLiteral("demo123");

    PasswordChangeDialog dialog(backend.context());
    dialog.show();
    // The logged-in account is filled in; the passwords are not.
    QCOMPARE(dialog.userIdEdit->text(), QStringLiteral("demo"));
    for (QLineEdit* edit :
         {dialog.oldPasswordEdit, dialog.newPasswordEdit, dialog.confirmPasswordEdit})
        QVERIFY(edit->text().isEmpty());
    dialog.userIdEdit->setText(QStringLiteral(" demo "));
    dialog.oldPasswordEdit->setText(QStringLiteral("demo123"));
    dialog.newPasswordEdit->setText(QStringLiteral("new pass "));
    dialog.confirmPasswordEdit->setText(QStringLiteral("new pass "));
    dialog.submitButton->click();
    QVERIFY(test::WaitForReply(dialog));
    QCOMPARE(backend.recorder.lastText(), QStringLiteral("Successfully updated"));

    const auto posts = backend.server.log().forEndpoint(QStringLiteral("mypass_save"));
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts[0].body, QByteArray("UserID=demo&Upassword=demo123&Upassword1=new%20pass&"
                                       "Upassword2=new%20pass"));
    QCOMPARE(backend.state.login.UserPassword, QStringLiteral("demo123"));
    QCOMPARE(backend.login(QStringLiteral("demo"), QStringLiteral("demo123")),
             QStringLiteral("error"));
    QVERIFY(backend.login(QStringLiteral("demo"), QStringLiteral("new pass")) !=
            QStringLiteral("error"));
}

void TestPasswordChangeDialog::refusedInputSendsNothing()
{
    test::AccountBackend backend;
    QVERIFY2(backend.start(), qPrintable(backend.server.error()));
    backend.state.login.LanguageCode = kSimplifiedChinese;

    PasswordChangeDialog dialog(backend.context());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.userIdEdit->setText(QStringLiteral("demo"));
    dialog.oldPasswordEdit->setText(QStringLiteral("demo123"));
    dialog.newPasswordEdit->setText(QStringLiteral("abcde"));
    dialog.confirmPasswordEdit->setText(QStringLiteral("abcde"));
    dialog.submitButton->click();
    QVERIFY(test::WaitForReply(dialog));

    QCOMPARE(backend.recorder.lastText(), QStringLiteral("新密码至少6位"));
    QCOMPARE(QApplication::focusWidget(), dialog.newPasswordEdit);
    QVERIFY(backend.server.log().forEndpoint(QStringLiteral("mypass_save")).isEmpty());
}

void TestPasswordChangeDialog::closedWhileSendingStillTellsTheReply()
{
    // The reply is held; meanwhile the form is submitted again and the dialog is closed, and
    // its owner lets it go as the account commands do. The change is sent once, its verdict
    // is still told, and the dialog goes after that.
    refserver::Fixture fixture = refserver::Fixture::demo();
    fixture.faults.append(Fault{QStringLiteral("mypass_save"), {}, 800});
    test::AccountBackend backend(fixture);
    QVERIFY2(backend.start(), qPrintable(backend.server.error()));

    auto dialog = std::make_unique<PasswordChangeDialog>(backend.context());
    dialog->show();
    dialog->userIdEdit->setText(QStringLiteral("demo"));
    dialog->oldPasswordEdit->setText(QStringLiteral("demo123"));
    dialog->newPasswordEdit->setText(QStringLiteral("brandnew1"));
    dialog->confirmPasswordEdit->setText(QStringLiteral("brandnew1"));
    dialog->submitButton->click();
    QVERIFY(dialog->sending());
    QTRY_COMPARE(backend.server.log().forEndpoint(QStringLiteral("mypass_save")).size(), 1);
    dialog->submitButton->click();
    dialog->cancelButton->click();
    QVERIFY(!dialog->isVisible());
    QVERIFY(backend.recorder.boxes.isEmpty());
    const QPointer<QDialog> released = dialog.get();
    AccountFormDialog::Release(std::move(dialog));
    QVERIFY(released);

    QTRY_COMPARE_WITH_TIMEOUT(backend.recorder.boxes.size(), 1, 10000);
    QCOMPARE(backend.recorder.lastText(), QStringLiteral("Successfully updated"));
    QTRY_VERIFY(!released);
    QCOMPARE(backend.server.log().forEndpoint(QStringLiteral("mypass_save")).size(), 1);
}

QTEST_MAIN(TestPasswordChangeDialog)
#include "test_passwordchangedialog.moc"
