/*
 * Tests the rules behind the registration and password change forms as plain functions, without a
 * dialog or a server. The checks return either nothing or a refusal with a message and the field
 * to focus; the field builders turn accepted input into an ordered, trimmed list to send; the
 * verdicts turn a reply into a message and a decision to close. Most check rows start from valid
 * input and change one thing, so that a refusal can be traced to that change.
 */
#include "dialogs/accountforms.h"

#include <QTest>

using namespace lumvex;

// QtTest needs these to store the structs in data columns and fetch them again. The macro has to
// stand at global scope, ahead of the first use of the type.
Q_DECLARE_METATYPE(lumvex::RegistrationInput)
Q_DECLARE_METATYPE(lumvex::PasswordChangeInput)

namespace {

// A registration that passes every check; rows change one thing.
RegistrationInput GoodRegistration()
{
    // Phone, email, QQ and address stay empty, so the full name alone meets the contact rule;
    // clearing it is enough to trigger that refusal.
    RegistrationInput in;
    in.userId = QStringLiteral("newuser1");
    in.password = QStringLiteral("secret9");
    in.confirmPassword = QStringLiteral("secret9");
    in.fullName = QStringLiteral("张三");
    return in;
}

PasswordChangeInput GoodChange()
{
    // The values fill user name, old password, new password and confirmation, in that order.
    return {QStringLiteral("demo"), QStringLiteral("demo123"), QStringLiteral("newpass1"),
            QStringLiteral("newpass1")};
}

} // namespace

class TestAccountForms : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void registrationChecks_data();
    void registrationChecks();
    void registrationFieldsAreTrimmedInOrder();
    void passwordChangeChecks_data();
    void passwordChangeChecks();
    void passwordChangeFieldsAreTrimmedInOrder();
    void verdicts_data();
    void verdicts();
};

void TestAccountForms::registrationChecks_data()
{
    QTest::addColumn<RegistrationInput>("input");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("simplified"); // empty: accepted
    QTest::addColumn<int>("focus");

    using F = RegistrationFocus;
    // Works on a fresh copy each time, so one row's change cannot leak into the next.
    const auto with = [](auto change) {
        RegistrationInput in = GoodRegistration();
        change(in);
        return in;
    };

    // The focus value of an accepted row is a filler: registrationChecks() returns before
    // comparing it.
    QTest::newRow("accepted") << GoodRegistration() << false << QString() << 0;
    // Two rules are broken here, connected and empty name. The connection message must win, and
    // the focus stays where it was.
    QTest::newRow("connected comes first")
        << with([](auto& in) { in.userId.clear(); }) << true
        << QStringLiteral("请您断开连接后进行操作") << int(F::Unchanged);
    QTest::newRow("empty name") << with([](auto& in) { in.userId.clear(); }) << false
                                << QStringLiteral("用户名不能为空") << int(F::UserId);
    QTest::newRow("name of spaces") << with([](auto& in) { in.userId = QStringLiteral("   "); })
                                    << false << QStringLiteral("用户名不能为空") << int(F::UserId);
    QTest::newRow("space inside name")
        << with([](auto& in) { in.userId = QStringLiteral("new user"); }) << false
        << QStringLiteral("用户名只能为字母和数字或两者的组合") << int(F::UserId);
    // Unicode classes such as QChar::isLetterOrNumber accept Chinese characters and, in the next
    // row, full-width digits. The name rule has to test for plain ASCII letters and digits
    // instead.
    QTest::newRow("Chinese character in name")
        << with([](auto& in) { in.userId = QStringLiteral("用户1"); }) << false
        << QStringLiteral("用户名只能为字母和数字或两者的组合") << int(F::UserId);
    QTest::newRow("full-width digit in name")
        << with([](auto& in) { in.userId = QStringLiteral("user１"); }) << false
        << QStringLiteral("用户名只能为字母和数字或两者的组合") << int(F::UserId);
    QTest::newRow("underscore in name")
        << with([](auto& in) { in.userId = QStringLiteral("new_user"); }) << false
        << QStringLiteral("用户名只能为字母和数字或两者的组合") << int(F::UserId);
    // The name is trimmed before its characters are checked, so outer spaces pass while the inner
    // space of "new user" does not.
    QTest::newRow("spaces around name are trimmed")
        << with([](auto& in) { in.userId = QStringLiteral("  newuser1 "); }) << false << QString()
        << 0;
    QTest::newRow("five characters")
        << with([](auto& in) { in.password = in.confirmPassword = QStringLiteral("abcde"); })
        << false << QStringLiteral("密码至少6位") << int(F::Password);
    QTest::newRow("six spaces") << with([](auto& in) {
        in.password = in.confirmPassword = QStringLiteral("      ");
    }) << false << QStringLiteral("密码至少6位")
                                << int(F::Password);
    // The length is counted after trimming: " abcde" has six characters as typed but five without
    // the space, one short of the minimum.
    QTest::newRow("five characters padded to six")
        << with([](auto& in) { in.password = in.confirmPassword = QStringLiteral(" abcde"); })
        << false << QStringLiteral("密码至少6位") << int(F::Password);
    QTest::newRow("empty confirmation")
        << with([](auto& in) { in.confirmPassword.clear(); }) << false
        << QStringLiteral("确认密码不能为空") << int(F::ConfirmPassword);
    QTest::newRow("confirmation of spaces")
        << with([](auto& in) { in.confirmPassword = QStringLiteral("  "); }) << false
        << QStringLiteral("确认密码不能为空") << int(F::ConfirmPassword);
    // A mismatch sends the focus back to the first password field, unlike an empty confirmation,
    // which focuses the confirmation itself.
    QTest::newRow("passwords differ")
        << with([](auto& in) { in.confirmPassword = QStringLiteral("secret8"); }) << false
        << QStringLiteral("输入的二次密码不一致") << int(F::Password);
    QTest::newRow("passwords differ in case")
        << with([](auto& in) { in.confirmPassword = QStringLiteral("SECRET9"); }) << false
        << QStringLiteral("输入的二次密码不一致") << int(F::Password);
    // The two passwords are compared as typed, without trimming, although the length check trims.
    // "secret9" and "secret9 " therefore differ, while the next row passes because both carry the
    // same space.
    QTest::newRow("passwords differ by a trailing space")
        << with([](auto& in) { in.confirmPassword += QLatin1Char(' '); }) << false
        << QStringLiteral("输入的二次密码不一致") << int(F::Password);
    QTest::newRow("same trailing space in both")
        << with([](auto& in) { in.password = in.confirmPassword = QStringLiteral("secret9 "); })
        << false << QString() << 0;
    QTest::newRow("no contact") << with([](auto& in) { in.fullName.clear(); }) << false
                                << QStringLiteral("联系信息至少要填写一项") << int(F::Password);
    // All five contact fields hold a space and count as empty after trimming; one field with real
    // content would be enough.
    QTest::newRow("contact of spaces only") << with([](auto& in) {
        in.fullName = in.phone = in.email = in.qq = in.address = QStringLiteral(" ");
    }) << false << QStringLiteral("联系信息至少要填写一项")
                                            << int(F::Password);
    QTest::newRow("only the address") << with([](auto& in) {
        in.fullName.clear();
        in.address = QStringLiteral("x");
    }) << false << QString() << 0;
    QTest::newRow("only QQ") << with([](auto& in) {
        in.fullName.clear();
        in.qq = QStringLiteral("12345");
    }) << false << QString() << 0;
}

void TestAccountForms::registrationChecks()
{
    QFETCH(RegistrationInput, input);
    QFETCH(bool, connected);
    QFETCH(QString, simplified);
    QFETCH(int, focus);

    const auto refusal = CheckRegistration(input, connected);
    if (simplified.isEmpty()) {
        // The description may be evaluated even when the check passes, so it must not dereference
        // a refusal that is not there.
        QVERIFY2(!refusal, refusal ? qPrintable(refusal->message.english) : "");
        return;
    }
    // QVERIFY leaves the function on failure, which protects the dereferences below when input was
    // wrongly accepted.
    QVERIFY(refusal);
    QCOMPARE(refusal->message.simplified, simplified);
    QCOMPARE(int(refusal->focus), focus);
}

void TestAccountForms::registrationFieldsAreTrimmedInOrder()
{
    RegistrationInput in;
    in.userId = QStringLiteral(" bob7 ");
    // Trimming takes the outer space and keeps the inner one, so "pass word " is sent as "pass
    // word".
    in.password = QStringLiteral("pass word ");
    in.confirmPassword = QStringLiteral("pass word ");
    in.fullName = QStringLiteral(" 李四");
    in.phone = QStringLiteral("138 ");
    in.email = QStringLiteral("b@x.example");
    // A leading tab is removed like a space, leaving "99".
    in.qq = QStringLiteral("\t99");
    // An unset field is still sent, with an empty value, so the list keeps its full length.
    in.address = QString();
    const MachineIdentity machine{QStringLiteral("S-1-5-21-1-2-3-1000"),
                                  QStringLiteral("52-54-00-12-34-56"), QStringLiteral("box"),
                                  QStringLiteral("Debian GNU/Linux 12 (bookworm) (64)")};

    const FormFields fields = RegistrationFields(in, machine);
    // Names and values go into parallel lists, so the comparisons below pin the order as well as
    // the content.
    QStringList names, values;
    for (const FormField& f : fields) {
        names << f.name;
        values << f.value;
    }
    // Eight form fields come first, then the four machine values in the order of MachineIdentity.
    // A missing or swapped field fails the comparison.
    QCOMPARE(names, QStringList({"UserID", "Upassword", "Upassword2", "User_True", "User_Mobile",
                                 "Email_Address", "User_QQ", "User_Address", "usersid", "usermac",
                                 "userpcname", "userosname"}));
    QCOMPARE(values, QStringList({"bob7", "pass word", "pass word", "李四", "138", "b@x.example",
                                  "99", "", "S-1-5-21-1-2-3-1000", "52-54-00-12-34-56", "box",
                                  "Debian GNU/Linux 12 (bookworm) (64)"}));
}

void TestAccountForms::passwordChangeChecks_data()
{
    QTest::addColumn<PasswordChangeInput>("input");
    QTest::addColumn<QString>("simplified"); // empty: accepted
    QTest::addColumn<int>("focus");

    using F = PasswordChangeFocus;
    const auto with = [](auto change) {
        PasswordChangeInput in = GoodChange();
        change(in);
        return in;
    };

    QTest::newRow("accepted") << GoodChange() << QString() << 0;
    QTest::newRow("empty name") << with([](auto& in) { in.userId = QStringLiteral(" "); })
                                << QStringLiteral("用户名不能为空") << int(F::UserId);
    QTest::newRow("name with a dot")
        << with([](auto& in) { in.userId = QStringLiteral("a.b"); })
        << QStringLiteral("用户名只能为字母和数字或两者的组合") << int(F::UserId);
    // Two spaces count as an empty old password, since the test is made on the trimmed text.
    QTest::newRow("empty old password")
        << with([](auto& in) { in.oldPassword = QStringLiteral("  "); })
        << QStringLiteral("旧密码不能为空") << int(F::OldPassword);
    // The old password just has to be non-empty; the six-character minimum applies to the new one.
    // Whether it is correct is told by the server's reply, token "1" in the verdict table.
    QTest::newRow("short old password is not checked")
        << with([](auto& in) { in.oldPassword = QStringLiteral("x"); }) << QString() << 0;
    QTest::newRow("new password of five")
        << with([](auto& in) { in.newPassword = in.confirmPassword = QStringLiteral("abcde"); })
        << QStringLiteral("新密码至少6位") << int(F::NewPassword);
    QTest::newRow("empty confirmation")
        << with([](auto& in) { in.confirmPassword.clear(); }) << QStringLiteral("确认密码不能为空")
        << int(F::ConfirmPassword);
    // As in registration, the comparison uses the text as typed: "newpass1" against "newpass1 " is
    // a mismatch.
    QTest::newRow("differ by a trailing space")
        << with([](auto& in) { in.confirmPassword += QLatin1Char(' '); })
        << QStringLiteral("输入的二次密码不一致") << int(F::NewPassword);
    QTest::newRow("differ in case")
        << with([](auto& in) { in.confirmPassword = QStringLiteral("NEWPASS1"); })
        << QStringLiteral("输入的二次密码不一致") << int(F::NewPassword);
}

void TestAccountForms::passwordChangeChecks()
{
    QFETCH(PasswordChangeInput, input);
    QFETCH(QString, simplified);
    QFETCH(int, focus);

    const auto refusal = CheckPasswordChange(input);
    if (simplified.isEmpty()) {
        QVERIFY2(!refusal, refusal ? qPrintable(refusal->message.english) : "");
        return;
    }
    // Has to precede the dereferences, because it ends the test when there is no refusal to look
    // into.
    QVERIFY(refusal);
    QCOMPARE(refusal->message.simplified, simplified);
    QCOMPARE(int(refusal->focus), focus);
}

void TestAccountForms::passwordChangeFieldsAreTrimmedInOrder()
{
    const FormFields fields =
        PasswordChangeFields({QStringLiteral(" demo"), QStringLiteral(" old "),
                              QStringLiteral("new pass "), QStringLiteral("new pass ")});
    QStringList lines;
    for (const FormField& f : fields)
        lines << f.name + QLatin1Char('=') + f.value;
    // Upassword carries the old password here, while registration uses the same name for the
    // chosen one; the new password and its confirmation go out as Upassword1 and Upassword2.
    QCOMPARE(lines, QStringList({"UserID=demo", "Upassword=old", "Upassword1=new pass",
                                 "Upassword2=new pass"}));
}

void TestAccountForms::verdicts_data()
{
    QTest::addColumn<bool>("registration");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("english");
    QTest::addColumn<bool>("closes");

    QTest::newRow("register: stopped")
        << true << "1"
        << "Has stopped registration function, please contact customer service" << false;
    QTest::newRow("register: name taken")
        << true << "2"
        << "User name already exists, please re-enter a new name" << false;
    QTest::newRow("register: ok") << true << "ok"
                                  << "Successfully registered" << true;
    // The reply must equal "ok" exactly. A line break after it, or capitals as in the next row,
    // falls through to the general failure and the dialog stays open.
    QTest::newRow("register: ok with a line break")
        << true << "ok\r\n"
        << "Registration failed, please try again" << false;
    QTest::newRow("register: OK in capitals") << true << "OK"
                                              << "Registration failed, please try again" << false;
    QTest::newRow("register: refused input") << true << "0"
                                             << "Registration failed, please try again" << false;
    // An empty reply stands for no answer and gets the same message as an unknown token.
    QTest::newRow("register: no answer") << true << ""
                                         << "Registration failed, please try again" << false;
    QTest::newRow("password: wrong")
        << false << "1"
        << "The user name or password is incorrect, please check and try again" << false;
    QTest::newRow("password: ok") << false << "ok"
                                  << "Successfully updated" << true;
    // Tokens belong to one form: "2" means a taken name for registration but has no meaning here,
    // so it gives the general failure.
    QTest::newRow("password: 2 is not a token") << false << "2"
                                                << "update failed, please try again later" << false;
    QTest::newRow("password: no answer") << false << ""
                                         << "update failed, please try again later" << false;
}

void TestAccountForms::verdicts()
{
    QFETCH(bool, registration);
    QFETCH(QString, reply);
    QFETCH(QString, english);
    QFETCH(bool, closes);

    const FormVerdict v = registration ? RegistrationVerdict(reply) : PasswordChangeVerdict(reply);
    QCOMPARE(v.message.english, english);
    QCOMPARE(v.closeDialog, closes);
}

// No application object is created, which suffices for plain functions; a test with widgets would
// need QTEST_MAIN.
QTEST_APPLESS_MAIN(TestAccountForms)
#include "test_accountforms.moc"
