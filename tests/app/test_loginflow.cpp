// The login command against the reference back end: verdicts, input checks, discovery
// and failover, the update gate and the language of the requests.
#include "catalogue/linecatalogue.h"
#include "common/language.h"
#include "dialogs/updatenoticedialog.h"
#include "loginrig.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace lumvex;
using refserver::FaultAction;
using refserver::ListenerRole;

// Drives complete logins through the login window against a reference server and checks the login
// state, the message boxes, both windows and the server's request log. Before each data row init()
// builds a fresh rig, starts its server and only then creates the windows; cleanup() drops it
// again. A test prepares faults, stopped listeners, discovery data or the language first, then
// calls loginAs() and checks the outcome directly, so everything has to be in place before that
// call. The request log shows which hosts were asked, in what order and with which fields.
class TestLoginFlow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void verdicts_data();
    void verdicts();
    void inputChecks_data();
    void inputChecks();
    void discoveryAndFailover_data();
    void discoveryAndFailover();
    void updateGate_data();
    void updateGate();
    void requestsFollowTheLanguage_data();
    void requestsFollowTheLanguage();

private:
    QStringList listenersOf(const QString& endpoint);

    std::unique_ptr<test::LoginRig> rig;
};

void TestLoginFlow::init()
{
    // A new rig for each row keeps request counts, recorded boxes and faults from leaking into the
    // next one.
    rig = std::make_unique<test::LoginRig>();
    // When this check fails, Qt Test skips the test function, so no test runs with windows that
    // were never created.
    QVERIFY2(rig->startBackend(), qPrintable(rig->error()));
    rig->createWindows();
}

void TestLoginFlow::cleanup()
{
    rig.reset();
}

// Order and repeats of the log are kept, so the result reads as the path of a failover:
// {"service", "fallback"} means the service listener was asked first and the fallback second.
QStringList TestLoginFlow::listenersOf(const QString& endpoint)
{
    QStringList listeners;
    for (const auto& request : rig->backend.log().forEndpoint(endpoint))
        listeners << request.listener;
    return listeners;
}

void TestLoginFlow::verdicts_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("fault"); // a FaultAction on usercheck, or -1
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("box");       // text of the information box, "" for none
    QTest::addColumn<QString>("status");    // statusLabel when visible, "-" when hidden
    QTest::addColumn<QString>("userlabel"); // checked when logged in

    // Shown when no usable verdict came back, as opposed to the texts for an answer that refuses
    // the account.
    const QString network = QStringLiteral("服务器繁忙或此时网络质量差，请重新尝试连接或稍后再试");
    // The progress text stays in the status label after success, because the window closes without
    // resetting it.
    QTest::newRow("accepted: the reply is the account summary")
        << "demo"
        << "demo123" << -1 << true << ""
        << "请稍候，正在向主节点获取连接信息......"
        << "用户名：demo  到期时间：2027-12-31";
    // An expired account still logs in. The message appears in a box and in the status label, and
    // the account label says expired in place of the date.
    QTest::newRow("expire: message, then accepted with the expired label")
        << "expired"
        << "expired123" << -1 << true << "此帐户已过期，请及时充值后才能使用此功能"
        << "此帐户已过期，请及时充值后才能使用此功能"
        << "用户名：expired  已过期";
    QTest::newRow("error") << "demo"
                           << "wrong" << -1 << false << "用户名或密码错误"
                           << "用户名或密码错误"
                           << "";
    QTest::newRow("useup") << "usedup"
                           << "usedup123" << -1 << false
                           << "此帐户免费测试时间已经用完，请注册正式帐户"
                           << "此帐户免费测试时间已经用完，请注册正式帐户"
                           << "";
    // An empty body counts as a failed exchange and not as a refusal, so the status label is
    // hidden instead of repeating the message.
    QTest::newRow("empty reply is no answer")
        << "demo"
        << "demo123" << int(FaultAction::EmptyBody) << false << network << "-"
        << "";
    // The reply is compared with the known words as a whole. "error" plus a line break matches
    // none of them, so it is taken as the account summary and ends up in the account label, line
    // break included.
    QTest::newRow("a token followed by a line break is no token: accepted")
        << "demo"
        << "demo123" << int(FaultAction::CustomBody) << true << ""
        << "请稍候，正在向主节点获取连接信息......"
        << "用户名：demo  error\r\n";
}

void TestLoginFlow::verdicts()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, fault);
    QFETCH(bool, loggedIn);
    QFETCH(QString, box);
    QFETCH(QString, status);
    QFETCH(QString, userlabel);

    if (fault >= 0) {
        // Installed before the login, since the account check is sent inside loginAs().
        refserver::Fault f;
        f.endpoint = QStringLiteral("usercheck");
        f.action = FaultAction(fault);
        // The line break makes this row: "error" alone would be the refusal word.
        f.body = "error\r\n";
        rig->backend.logic().addFault(f);
    }
    rig->loginAs(user, password);

    const LoginState& s = rig->state.login;
    QCOMPARE(s.LoggedIn, loggedIn);
    // The count is compared first, which makes the access to boxes[0] below valid and also catches
    // a second, unexpected message.
    QCOMPARE(rig->recorder.boxes.size(), box.isEmpty() ? 0 : 1);
    if (!box.isEmpty()) {
        QCOMPARE(rig->recorder.boxes[0].text, box);
        QCOMPARE(rig->recorder.boxes[0].icon, MessagePresenter::Icon::None);
    }
    // isHidden() reports whether the label itself was hidden. isVisible() would also be false once
    // the login window is closed and could not tell the two cases apart.
    if (status == QLatin1String("-")) {
        QVERIFY(rig->login->statusLabel->isHidden());
    } else {
        QVERIFY(!rig->login->statusLabel->isHidden());
        QCOMPARE(rig->login->statusLabel->text(), status);
    }
    // The expired account is marked with "2"; for the others, refused ones included, the field
    // stays empty.
    QCOMPARE(s.AccountExpired, QString(user == QLatin1String("expired") ? "2" : ""));
    if (!loggedIn) {
        // Rejected is also the initial result of a QDialog, so this shows that a refused login
        // never accepted the window.
        QCOMPARE(rig->login->result(), int(QDialog::Rejected));
        // The typed name must not reach the login state on refusal, and no line list may be
        // requested.
        QVERIFY(s.UserName.isEmpty());
        QVERIFY(rig->backend.log().forEndpoint(QStringLiteral("vpnlist")).isEmpty());
        return;
    }
    QCOMPARE(rig->login->result(), int(QDialog::Accepted));
    QCOMPARE(rig->main->accountLabel->text(), userlabel);
    QCOMPARE(rig->main->statusLabel->text(), QStringLiteral("未连接"));
    QCOMPARE(rig->main->localAddressLabel->text(), QStringLiteral("本地IP为：") + s.LocalAddress);
    // Without this check the label comparison above would also pass with an empty address.
    QVERIFY(!s.LocalAddress.isEmpty());
    QCOMPARE(s.UserName, user);
    QCOMPARE(s.UserPassword, password);
    // Both account pages are built on the service host found during this login, so they have to
    // follow it wherever discovery points.
    QCOMPARE(s.RegisterUrl,
             QStringLiteral("http://") + s.ServiceHost +
                 QStringLiteral("/sysadmin/useradmin/user_self_new_savelumvex81.php"));
    QCOMPARE(s.PasswordChangeUrl,
             QStringLiteral("http://") + s.ServiceHost +
                 QStringLiteral("/sysadmin/useradmin/mypass_savelumvex81.php"));
    // The first line list was fetched with the view token and loaded.
    const auto lists = rig->backend.log().forEndpoint(QStringLiteral("vpnlist"));
    QCOMPARE(lists.size(), 1);
    // The list request carries the token from the login state, which ties the fetch to the account
    // just checked.
    QCOMPARE(lists[0].fields.value(QStringLiteral("viewstr")), s.ViewToken);
    QVERIFY(!rig->catalogue.listAreas().isEmpty());
    // first() needs a non-empty list, which the line above has established.
    QVERIFY(!rig->catalogue.listLines(rig->catalogue.listAreas().first()).isEmpty());
}

void TestLoginFlow::inputChecks_data()
{
    // The raw input is tested for emptiness, and trimming happens afterwards. The rows with spaces
    // depend on that order.
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("warning"); // "" when the check passes
    QTest::addColumn<QString>("sentUser");

    QTest::newRow("empty user name") << ""
                                     << "demo123"
                                     << "账号不能为空"
                                     << "";
    QTest::newRow("empty password") << "demo"
                                    << ""
                                    << "密码必须输入"
                                    << "";
    QTest::newRow("empty both: the user name is checked first") << ""
                                                                << ""
                                                                << "账号不能为空"
                                                                << "";
    // Three spaces are not empty, so no warning appears; trimming then leaves nothing and the
    // request goes out with an empty UserID.
    QTest::newRow("spaces only pass the check and are sent empty") << "   "
                                                                   << "x"
                                                                   << ""
                                                                   << "";
    QTest::newRow("a space-only password passes as well") << "demo"
                                                          << "  "
                                                          << ""
                                                          << "demo";
    // Both fields lose their outer spaces: " demo  " is sent as "demo" and " demo123 " as
    // "demo123".
    QTest::newRow("the fields are trimmed before sending") << " demo  "
                                                           << " demo123 "
                                                           << ""
                                                           << "demo";
}

void TestLoginFlow::inputChecks()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, warning);
    QFETCH(QString, sentUser);

    rig->loginAs(user, password);
    const auto checks = rig->backend.log().forEndpoint(QStringLiteral("usercheck"));
    if (!warning.isEmpty()) {
        QCOMPARE(rig->recorder.boxes.size(), 1);
        QCOMPARE(rig->recorder.boxes[0].text, warning);
        QCOMPARE(rig->recorder.boxes[0].icon, MessagePresenter::Icon::Warning);
        QCOMPARE(rig->recorder.boxes[0].caption, QStringLiteral("Lumvex v8.1"));
        // The whole log is empty, so a failed check stops the login before discovery and not just
        // before the account check.
        QVERIFY(rig->backend.log().all().isEmpty());
        return;
    }
    QCOMPARE(checks.size(), 1);
    QCOMPARE(checks[0].fields.value(QStringLiteral("UserID")), sentUser);
    // Compared with the trimmed input, so the password of two spaces is expected as an empty
    // field.
    QCOMPARE(checks[0].fields.value(QStringLiteral("Upassword")), password.trimmed());
    // Field lookup ignores order, so the raw body is checked too: UserID has to come first. For "
    // demo  " it starts with "UserID=demo&Upassword=".
    QVERIFY(checks[0].body.startsWith("UserID=" + sentUser.toUtf8() + "&Upassword="));
}

void TestLoginFlow::discoveryAndFailover_data()
{
    QTest::addColumn<bool>("primaryDown");
    QTest::addColumn<bool>("fallbackDown");
    // Just the account check fails there; the listener still answers discovery and the line list.
    QTest::addColumn<QString>("closeUsercheckAt"); // listener whose usercheck fails
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("serviceHost"); // listener ServiceHost names at the end
    QTest::addColumn<QString>("fallbackHost");
    QTest::addColumn<QStringList>("usercheckListeners");

    // The normal assignment: discovery names the service host, and the fallback check host is kept
    // as the spare.
    QTest::newRow("primary answers") << false << false << "" << true << "service"
                                     << "fallback" << QStringList{"service"};
    // The roles swap here. The fallback host answered discovery and is used first, while the host
    // named in its reply becomes the spare.
    QTest::newRow("primary down: the fallback check host serves first")
        << true << false << "" << true << "fallback"
        << "service" << QStringList{"fallback"};
    // After the switch both fields name the same host, because the spare is copied into
    // ServiceHost and is not replaced by another.
    QTest::newRow("primary down, fallback post fails: over to the host of the reply")
        << true << false << "fallback" << true << "service"
        << "service" << QStringList{"fallback", "service"};
    // The mirror image of the row above: the account check fails on the service host and is
    // repeated on the spare, which then fills both fields.
    QTest::newRow("service host fails: over to the fallback check host")
        << false << false << "service" << true << "fallback"
        << "fallback" << QStringList{"service", "fallback"};
    // Discovery has nobody left to ask, so no service host is ever known and the listener list
    // stays empty.
    QTest::newRow("both check hosts down: no account check") << true << true << "" << false << ""
                                                             << "" << QStringList{};
}

void TestLoginFlow::discoveryAndFailover()
{
    QFETCH(bool, primaryDown);
    QFETCH(bool, fallbackDown);
    QFETCH(QString, closeUsercheckAt);
    QFETCH(bool, loggedIn);
    QFETCH(QString, serviceHost);
    QFETCH(QString, fallbackHost);
    QFETCH(QStringList, usercheckListeners);

    // Listeners are stopped after init() has started them all, so the windows are created under
    // normal conditions and only the login meets the outage.
    if (primaryDown)
        rig->backend.server().stopListener(ListenerRole::Primary);
    if (fallbackDown)
        rig->backend.server().stopListener(ListenerRole::Fallback);
    if (!closeUsercheckAt.isEmpty()) {
        refserver::Fault f;
        f.endpoint = QStringLiteral("usercheck");
        // The fault is tied to one listener. Without that the retry on the other host would fail
        // as well and no failover could succeed.
        f.listener = closeUsercheckAt;
        f.action = FaultAction::Close;
        rig->backend.logic().addFault(f);
    }
    rig->loginAs(QStringLiteral("demo"), QStringLiteral("demo123"));

    const LoginState& s = rig->state.login;
    QCOMPARE(s.LoggedIn, loggedIn);
    // Compared before the split, so the row without a login also proves that no account check was
    // sent.
    QCOMPARE(listenersOf(QStringLiteral("usercheck")), usercheckListeners);
    if (!loggedIn) {
        QCOMPARE(rig->recorder.lastText(),
                 QStringLiteral("服务器繁忙或此时网络质量差，请重新尝试连接或稍后再试"));
        QVERIFY(rig->login->statusLabel->isHidden());
        // An empty host shows that the login ended in discovery and left nothing half set for a
        // later attempt.
        QVERIFY(s.ServiceHost.isEmpty());
        return;
    }
    // Translates a listener name from the table into the host string held in the login state. The
    // lookup result is dereferenced unchecked, so the name must exist; rows with empty names have
    // returned above.
    const auto host = [this](const QString& name) {
        return rig->backend.host(*refserver::ListenerFromName(name));
    };
    QCOMPARE(s.ServiceHost, host(serviceHost));
    QCOMPARE(s.FallbackServiceHost, host(fallbackHost));
    // The line list goes to the host the account check ended on.
    QCOMPARE(listenersOf(QStringLiteral("vpnlist")), QStringList{serviceHost});
}

void TestLoginFlow::updateGate_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("level");
    // An empty choice means that no notice may appear at all.
    QTest::addColumn<QString>("choice"); // in the update notice: "", later, close, download
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<bool>("urlOpened");
    QTest::addColumn<bool>("reminderRunning");

    QTest::newRow("current version: no gate") << "8.1"
                                              << "3"
                                              << "" << true << false << false;
    // Level "3" with a newer version leaves no choice: the download page opens without a notice
    // and the login stops.
    QTest::newRow("mandatory: download page, no account check") << "8.2"
                                                                << "3"
                                                                << "" << false << true << true;
    // Level "1" offers the update in a notice. Putting it off lets the login continue, but the
    // reminder timer is started.
    QTest::newRow("optional, later: the login goes on") << "8.2"
                                                        << "1"
                                                        << "later" << true << false << true;
    QTest::newRow("optional, close box: like later") << "8.2"
                                                     << "1"
                                                     << "close" << true << false << true;
    QTest::newRow("optional, download: the program ends") << "8.2"
                                                          << "1"
                                                          << "download" << false << true << true;
}

void TestLoginFlow::updateGate()
{
    QFETCH(QString, version);
    QFETCH(QString, level);
    QFETCH(QString, choice);
    QFETCH(bool, loggedIn);
    QFETCH(bool, urlOpened);
    QFETCH(bool, reminderRunning);

    // The server's discovery data is changed before the login, as the client learns version and
    // level from the discovery reply.
    rig->backend.logic().update([&](refserver::Fixture& f) {
        f.discovery.version = version;
        f.discovery.updateLevel = level;
    });
    bool noticeShown = false;
    QString noticeCaption;
    if (!choice.isEmpty()) {
        // Must be registered before loginAs(): the notice is modal, so control does not come back
        // here until something has closed it.
        test::LoginRig::onNextModal<UpdateNoticeDialog>([&](UpdateNoticeDialog& notice) {
            // These locals are captured by reference. They stay valid because the handler runs
            // inside the loginAs() call below.
            noticeShown = true;
            noticeCaption = notice.windowTitle();
            if (choice == QLatin1String("later"))
                notice.laterButton->click();
            else if (choice == QLatin1String("download"))
                notice.downloadButton->click();
            else
                notice.close();
        });
    }
    rig->loginAs(QStringLiteral("demo"), QStringLiteral("demo123"));

    const LoginState& s = rig->state.login;
    // Catches both a notice that is missing and one that shows up in a row that expects none.
    QCOMPARE(noticeShown, !choice.isEmpty());
    if (noticeShown)
        QCOMPARE(noticeCaption, QStringLiteral("软件更新"));
    QCOMPARE(s.LoggedIn, loggedIn);
    QCOMPARE(rig->reminder.reminderTimer()->isActive(), reminderRunning);
    // The timer may be running by now, but no reminder has been counted yet.
    QCOMPARE(s.UpdateReminderCount, 0);
    QCOMPARE(rig->recorder.urls.size(), urlOpened ? 1 : 0);
    if (urlOpened)
        QCOMPARE(rig->recorder.urls[0], s.DownloadUrl);
    // Only the download button sets "2"; the mandatory update opens the same page but leaves the
    // field empty.
    QCOMPARE(s.UpdateAccepted, QString(choice == QLatin1String("download") ? "2" : ""));
    // Without acceptance the window closed before any account check.
    QCOMPARE(rig->backend.log().forEndpoint(QStringLiteral("usercheck")).size(), loggedIn ? 1 : 0);
    // This holds in every row, including those without a login, so the dialog result alone does
    // not tell whether the user is logged in. LoggedIn does.
    QCOMPARE(rig->login->result(), int(QDialog::Accepted)); // the window was closed
    // The update notice is a dialog of its own and must not be accompanied by a message box.
    QVERIFY(rig->recorder.boxes.isEmpty());
}

void TestLoginFlow::requestsFollowTheLanguage_data()
{
    // Position in the language selector, 0 to 2; the login state holds codes 1 to 3 instead.
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("suffix");
    QTest::addColumn<QString>("userlabel");
    QTest::addColumn<QString>("localip");

    QTest::newRow("simplified") << 0 << QByteArray("lumvex81.php")
                                << "用户名：demo  到期时间：2027-12-31"
                                << "本地IP为：";
    QTest::newRow("english") << 1 << QByteArray("lumvex81_en.php")
                             << "UserName：demo  Expiry date: 2027-12-31"
                             << "Local IP：";
    QTest::newRow("traditional: the reply is shown as it came")
        << 2 << QByteArray("lumvex81_tw.php") << "用戶名：demo  到期時間：2027-12-31"
        << "本地IP為：";
}

void TestLoginFlow::requestsFollowTheLanguage()
{
    QFETCH(int, index);
    QFETCH(QByteArray, suffix);
    QFETCH(QString, userlabel);
    QFETCH(QString, localip);

    rig->login->languageSelector->setCurrentIndex(index);
    // Applies the selected entry, so the index has to be set first. The login must come after
    // both, or its requests would use the previous language.
    rig->login->languageChosen();
    rig->loginAs(QStringLiteral("demo"), QStringLiteral("demo123"));

    QVERIFY(rig->state.login.LoggedIn);
    const auto checks = rig->backend.log().forEndpoint(QStringLiteral("usercheck"));
    QCOMPARE(checks.size(), 1);
    // The account check sends its fields in the body, so the target ends with the script name.
    // "lumvex81.php" cannot match "lumvex81_en.php" by accident, as the language part stands
    // before the extension.
    QVERIFY2(checks[0].target.endsWith("usercheck" + suffix), checks[0].target.constData());
    const auto lists = rig->backend.log().forEndpoint(QStringLiteral("vpnlist"));
    QCOMPARE(lists.size(), 1);
    // The list request carries a query, so the script name is matched together with the
    // "?viewstr=" that follows it.
    QVERIFY2(lists[0].target.contains("vpnlist" + suffix + "?viewstr="),
             lists[0].target.constData());
    QVERIFY(lists[0].target.endsWith("&&viewuser=demo"));
    QCOMPARE(rig->main->accountLabel->text(), userlabel);
    // The caption follows the language, while the address is appended unchanged.
    QCOMPARE(rig->main->localAddressLabel->text(), localip + rig->state.login.LocalAddress);
}

QTEST_MAIN(TestLoginFlow)
#include "test_loginflow.moc"
