// The login window: remembered options, relabelling of both windows, the notice board
// and the banner, keys and buttons, the wait for the back end and its cancel.
#include "app/rememberedpassword.h"
#include "app/widgetpresenter.h"
#include "backend/webfetcher.h"
#include "backend/webpane.h"
#include "catalogue/linetreemodel.h"
#include "common/language.h"
#include "common/registrylayout.h"
#include "dialogs/noticeboard.h"
#include "loginrig.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

using namespace lumvex;
using platform::RegistryRoot;
using platform::RegistryType;
using platform::RegistryValue;
using refserver::Fault;

namespace {

// A reply the back end holds back this long comes within every read time-out of the
// login's requests: it would be taken if the wait were not cancelled.
constexpr int kLateReplyMs = 1500;
// After the late reply: time for it to reach the client.
constexpr int kAfterLateReplyMs = kLateReplyMs + 700;

using Values = QList<QPair<QString, RegistryValue>>;

// Checks how the login window restores and stores its options in the registry, relabels itself and
// the main window, and handles the notice board, keys and buttons. Each test gets a new rig with a
// running server, but creates the windows itself, because stored options are read at creation and
// have to be in the registry by then. Login options travel from the registry into the widgets, and
// back again only after an accepted login. This helper reads one stored value of the current user,
// so a test can tell a missing value from one with the wrong type or content.
std::optional<RegistryValue> userValue(const platform::Registry& registry, const QString& name)
{
    return registry.value(RegistryRoot::CurrentUser, reglayout::kUserKey, name);
}

} // namespace

// Lets a data column carry the list of registry values. The macro has to stand outside the unnamed
// namespace, and the alias keeps the commas of the full type out of its argument.
Q_DECLARE_METATYPE(Values)

class TestLoginWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void restoresRememberedOptions_data();
    void restoresRememberedOptions();
    void acceptedLoginRemembersOptions_data();
    void acceptedLoginRemembersOptions();
    void refusedLoginRemembersNothing();
    void relabelsBothWindows_data();
    void relabelsBothWindows();
    void doubleClickTogglesLanguage_data();
    void doubleClickTogglesLanguage();
    void enterInEitherFieldLogsInOnce();
    void noticeBoardAndBannerBesideTheWindow();
    void buttonsOpenTheirPages();
    void boxWithoutWindowOpensAboveTheLoginWindow();
    void cancelledWaitLeavesNothing_data();
    void cancelledWaitLeavesNothing();
    void closingDuringTheWaitEndsIt();

private:
    std::unique_ptr<test::LoginRig> rig;
};

// Starts the server but leaves createWindows() to each test, which may first have to fill the
// registry, switch off password protection or choose a web fetcher. rig->login and rig->main must
// not be used before that call.
void TestLoginWindow::init()
{
    rig = std::make_unique<test::LoginRig>();
    QVERIFY2(rig->startBackend(), qPrintable(rig->error()));
}

// Drops the registry contents, windows and server of the row, so stored options cannot reach the
// next one.
void TestLoginWindow::cleanup()
{
    rig.reset();
}

void TestLoginWindow::restoresRememberedOptions_data()
{
    QTest::addColumn<Values>("stored");
    QTest::addColumn<bool>("protectPassword"); // store "password" protected
    QTest::addColumn<bool>("rememberPassword");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    // Selector position and language code are kept apart, since a remembered language that cannot
    // be applied may change the first and leave the second at 1.
    QTest::addColumn<int>("langIndex");
    QTest::addColumn<int>("languageCode");
    QTest::addColumn<QString>("label1");
    QTest::addColumn<QString>("mainMenu"); // the main window's account menu

    // Short names for the two value factories. The type matters in this table, as a flag stored as
    // text is one of the cases.
    const auto dword = RegistryValue::fromDword;
    const auto text = RegistryValue::fromText;
    QTest::newRow("first start: nothing stored") << Values{} << false << false << ""
                                                 << "" << 0 << 1 << "用户名:"
                                                 << "帐户管理";
    // The language is stored as text holding the selector position: "1" selects entry 1, which
    // gives code 2. The user name comes back with its spaces, untrimmed.
    QTest::newRow("protected password and English")
        << Values{{"savepassword", dword(1)}, {"username", text(" demo ")}, {"savelang", text("1")}}
        << true << true << " demo "
        << "p w" << 1 << 2 << "UserName:"
        << "User Management";
    // A password stored as plain text is still accepted on reading, so an older install keeps its
    // login.
    QTest::newRow("plain text password of an older install") << Values{{"savepassword", dword(1)},
                                                                       {"username", text("demo")},
                                                                       {"password", text("old pw")}}
                                                             << false << true << "demo"
                                                             << "old pw" << 0 << 1 << "用户名:"
                                                             << "帐户管理";
    // A flag of 0 keeps both fields empty even though values are stored, but the language is
    // restored independently of it.
    QTest::newRow("box off: the stored account stays unused")
        << Values{{"savepassword", dword(0)}, {"username", text("demo")}, {"savelang", text("1")}}
        << true << false << ""
        << "" << 1 << 2 << "UserName:"
        << "User Management";
    // The fields are filled before the language is converted, so "en" spoils only the language
    // step.
    QTest::newRow("language not a number: fields kept, language not applied")
        << Values{{"savepassword", dword(1)}, {"username", text("demo")}, {"savelang", text("en")}}
        << true << true << "demo"
        << "p w" << 0 << 1 << "用户名:"
        << "帐户管理";
    QTest::newRow("Traditional Chinese") << Values{{"savelang", text("2")}} << false << false << ""
                                         << "" << 2 << 3 << "用戶名:"
                                         << "用戶管理";
    // The flag is read first and has to be a number. Stored as text it ends the restore there, so
    // even the valid language "1" is not applied.
    QTest::newRow("flag of the wrong type stops the restore at once")
        << Values{{"savepassword", text("1")}, {"username", text("demo")}, {"savelang", text("1")}}
        << false << false << ""
        << "" << 0 << 1 << "用户名:"
        << "帐户管理";
    // The selector has no entry 7 and falls back to -1, no selection. The code stays at 1 and the
    // labels stay as they were.
    QTest::newRow("language index out of range: nothing selected, nothing relabelled")
        << Values{{"savelang", text("7")}} << false << false << ""
        << "" << -1 << 1 << "用户名:"
        << "帐户管理";
}

void TestLoginWindow::restoresRememberedOptions()
{
    QFETCH(Values, stored);
    QFETCH(bool, protectPassword);
    QFETCH(bool, rememberPassword);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, langIndex);
    QFETCH(int, languageCode);
    QFETCH(QString, label1);
    QFETCH(QString, mainMenu);

    // Everything has to be stored before createWindows(), since the login window reads its options
    // while it is being made.
    for (const auto& [name, value] : stored)
        rig->registry.setValue(RegistryRoot::CurrentUser, reglayout::kUserKey, name, value);
    if (protectPassword)
        WriteRememberedPassword(rig->registry, rig->protection, QStringLiteral("p w"));
    rig->createWindows();

    QCOMPARE(rig->login->rememberPasswordCheck->isChecked(), rememberPassword);
    QCOMPARE(rig->login->userNameEdit->text(), user);
    QCOMPARE(rig->login->passwordEdit->text(), password);
    QCOMPARE(rig->login->languageSelector->currentIndex(), langIndex);
    QCOMPARE(rig->state.login.LanguageCode, languageCode);
    QCOMPARE(rig->login->userNameCaption->text(), label1);
    // The main window, made before the login window, follows a remembered language too.
    QCOMPARE(rig->main->accountMenu->title(), mainMenu);
    // The Traditional welcome text is the bare title, so this row also shows that the status label
    // was relabelled.
    if (languageCode == kTraditionalChinese)
        QCOMPARE(rig->login->statusLabel->text(), QStringLiteral("Lumvex v8.1"));
}

void TestLoginWindow::acceptedLoginRemembersOptions_data()
{
    QTest::addColumn<bool>("remember");
    QTest::addColumn<bool>("protectionWorks");
    QTest::addColumn<bool>("passwordStored"); // as a protected value

    QTest::newRow("remembered") << true << true << true;
    // Leaving the box off does not erase anything: the password already stored remains.
    QTest::newRow("not remembered: earlier values stay") << false << true << false;
    // Without protection the new password is dropped and not written as text, although the box is
    // on.
    QTest::newRow("protection unavailable: never in the clear") << true << false << false;
}

void TestLoginWindow::acceptedLoginRemembersOptions()
{
    QFETCH(bool, remember);
    QFETCH(bool, protectionWorks);
    QFETCH(bool, passwordStored);

    // An older install left the password in the clear.
    rig->registry.setValue(RegistryRoot::CurrentUser, reglayout::kUserKey, reglayout::kPassword,
                           RegistryValue::fromText(QStringLiteral("old")));
    rig->protection.setAvailable(protectionWorks);
    rig->createWindows();
    rig->login->rememberPasswordCheck->setChecked(remember);
    // Entry 1 differs from the initial entry 0, so the stored language must come from this choice.
    rig->login->languageSelector->setCurrentIndex(1);
    rig->login->languageChosen();
    rig->loginAs(QStringLiteral(" demo "), QStringLiteral("demo123  "));
    QVERIFY(rig->state.login.LoggedIn);
    // The login state holds the trimmed name and password, while the registry keeps what was
    // typed. The checks further down rely on that difference.
    QCOMPARE(rig->state.login.UserName, QStringLiteral("demo"));
    QCOMPARE(rig->state.login.UserPassword, QStringLiteral("demo123"));

    const auto& reg = rig->registry;
    // The flag is written in both cases, so switching the box off is remembered too.
    QCOMPARE(userValue(reg, reglayout::kSavePassword), RegistryValue::fromDword(remember ? 1 : 0));
    QCOMPARE(userValue(reg, reglayout::kSaveAutoDial), RegistryValue::fromDword(0));
    // The selector position is stored, as text, and not the language code, which would be 2 here.
    // The restore reads it in the same form.
    QCOMPARE(userValue(reg, reglayout::kSaveLang), RegistryValue::fromText(QStringLiteral("1")));
    const auto storedPassword = userValue(reg, reglayout::kPassword);
    // Both branches dereference this value, so it has to exist first.
    QVERIFY(storedPassword);
    if (passwordStored) {
        // Exactly as typed, spaces included, and no longer readable as text.
        QCOMPARE(userValue(reg, reglayout::kUserName), RegistryValue::fromText(" demo "));
        QCOMPARE(storedPassword->type, RegistryType::Binary);
        QVERIFY(!storedPassword->bytes.contains("demo123"));
        // Reading it back shows that the binary value still holds the password as typed, with both
        // trailing spaces.
        QCOMPARE(ReadRememberedPassword(reg, rig->protection), QStringLiteral("demo123  "));
    } else {
        // The earlier value is neither overwritten nor removed when the new password is not
        // stored.
        QCOMPARE(*storedPassword, RegistryValue::fromText(QStringLiteral("old")));
    }
    if (!remember)
        QVERIFY(!userValue(reg, reglayout::kUserName));
}

// Options are stored after the verdict and not when they are changed or the button is pressed. All
// three are set to something other than their defaults, so an early write would show up here.
void TestLoginWindow::refusedLoginRemembersNothing()
{
    rig->createWindows();
    rig->login->rememberPasswordCheck->setChecked(true);
    rig->login->languageSelector->setCurrentIndex(1);
    rig->login->languageChosen();
    rig->loginAs(QStringLiteral("demo"), QStringLiteral("wrong"));
    QVERIFY(!rig->state.login.LoggedIn);
    QVERIFY(!userValue(rig->registry, reglayout::kSavePassword));
    QVERIFY(!userValue(rig->registry, reglayout::kSaveLang));
    QVERIFY(!userValue(rig->registry, reglayout::kUserName));
}

void TestLoginWindow::relabelsBothWindows_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("login"); // userNameCaption, loginButton, statusLabel, loginGroup
    QTest::addColumn<QStringList>("main");  // areaSelectorCaption, statusLabel, protocolLabel,
                                            // routeTypeSelector, column 0, accountMenu,
                                            // settingsAction, clearBrowserCheck, localLockCheck

    QTest::newRow("english") << 1 << "Lumvex Client v8.1"
                             << QStringList{"UserName:", "Login",
                                            "Welcome to use Lumvex Client v8.1", "Login"}
                             << QStringList{
                                    "Area:",
                                    "Disconnected",
                                    "Protocol: Mode two",
                                    "global",
                                    "Line name",
                                    "User Management",
                                    "Advanced settings",
                                    "Auto clean browser cache and cookies",
                                    "Automatically disable local networks when disconnected"};
    QTest::newRow("traditional") << 2 << "Lumvex v8.1"
                                 << QStringList{"用戶名:", "登  錄", "Lumvex v8.1", "登錄"}
                                 << QStringList{"地區:",
                                                "未連接",
                                                "模式: 模式二",
                                                "全局加速",
                                                "線路名稱",
                                                "用戶管理",
                                                "高級設置",
                                                "自動清理瀏覽器緩存和Cookies",
                                                "斷線狀態時自動禁止本地網絡(掉線斷網)"};
    QTest::newRow("simplified") << 0 << "Lumvex v8.1"
                                << QStringList{"用户名:", "登  录", "欢迎使用Lumvex v8.1", "登录"}
                                << QStringList{"地区:",
                                               "未连接",
                                               "模式: 模式二",
                                               "全局加速",
                                               "线路名称",
                                               "用户管理",
                                               "高级设置",
                                               "自动清理浏览器缓存和Cookies",
                                               "断线状态时自动禁止本地网络(掉线断网)"};
}

void TestLoginWindow::relabelsBothWindows()
{
    QFETCH(int, index);
    QFETCH(QString, title);
    QFETCH(QStringList, login);
    QFETCH(QStringList, main);

    rig->createWindows();
    MainWindow& m = *rig->main;
    // Whatever the window shows, relabelling returns the status texts to their idle form.
    m.statusLabel->setText(QStringLiteral("已连接"));
    m.protocolLabel->setText(QStringLiteral("协议：PPTP"));
    rig->login->languageSelector->setCurrentIndex(index == 0 ? 1 : 0);
    rig->login->languageChosen();
    rig->login->languageSelector->setCurrentIndex(index);
    rig->login->languageChosen();

    const LoginWindow& l = *rig->login;
    QCOMPARE(l.windowTitle(), title);
    QCOMPARE(m.windowTitle(), title);
    QCOMPARE(rig->messages.title(), title);
    QCOMPARE(QStringList({l.userNameCaption->text(), l.loginButton->text(), l.statusLabel->text(),
                          l.loginGroup->title()}),
             login);
    QCOMPARE(
        QStringList({m.areaSelectorCaption->text(), m.statusLabel->text(), m.protocolLabel->text(),
                     m.routeTypeSelector->currentText(),
                     m.lineTreeModel->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
                     m.accountMenu->title(), m.settingsAction->text(), m.clearBrowserCheck->text(),
                     m.localLockCheck->text()}),
        main);
    // The list names each language in its own script, whatever the window's language.
    QStringList items;
    for (int i = 0; i < l.languageSelector->count(); ++i)
        items << l.languageSelector->itemText(i);
    QCOMPARE(items, QStringList({"简体中文", "English", "繁體中文"}));
    // Nothing is remembered before a login is accepted.
    QVERIFY(!userValue(rig->registry, reglayout::kSaveLang));
}

void TestLoginWindow::doubleClickTogglesLanguage_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    // The double click does not cycle through the three languages: English goes to Simplified, and
    // so does Traditional, which cannot be reached this way.
    QTest::newRow("simplified -> english") << 0 << 1;
    QTest::newRow("english -> simplified") << 1 << 0;
    QTest::newRow("traditional -> simplified") << 2 << 0;
}

void TestLoginWindow::doubleClickTogglesLanguage()
{
    QFETCH(int, from);
    QFETCH(int, to);
    rig->createWindows();
    rig->login->languageSelector->setCurrentIndex(from);
    rig->login->languageChosen();
    // Called directly in place of a real double click; it changes the selector as well as applying
    // the language.
    rig->login->toggleLanguage();
    QCOMPARE(rig->login->languageSelector->currentIndex(), to);
    QCOMPARE(rig->state.login.LanguageCode, LanguageCodeForIndex(to));
    QCOMPARE(rig->main->windowTitle(), ApplicationTitle(LanguageCodeForIndex(to)));
}

void TestLoginWindow::enterInEitherFieldLogsInOnce()
{
    rig->createWindows();
    rig->login->userNameEdit->setText(QStringLiteral("demo"));
    // A wrong password keeps the window open after the first attempt, so the second key has a
    // window to act on.
    rig->login->passwordEdit->setText(QStringLiteral("wrong"));
    // Return and the keypad's Enter are separate key codes in Qt. Each is tried in one field, and
    // the count must grow by exactly one, so a key press may not also trigger the login button.
    QTest::keyClick(rig->login->userNameEdit, Qt::Key_Return);
    QCOMPARE(rig->backend.log().forEndpoint(QStringLiteral("usercheck")).size(), 1);
    QTest::keyClick(rig->login->passwordEdit, Qt::Key_Enter);
    QCOMPARE(rig->backend.log().forEndpoint(QStringLiteral("usercheck")).size(), 2);
    // One refusal message for each attempt.
    QCOMPARE(rig->recorder.boxes.size(), 2);
}

void TestLoginWindow::noticeBoardAndBannerBesideTheWindow()
{
    // Fetches over HTTP for real, so that the banner and the notice page come from the reference
    // server.
    rig->createWindows(std::make_shared<HttpWebFetcher>());
    LoginWindow& l = *rig->login;
    // Attached before show(), so that a load started by showing the window cannot finish unseen.
    QSignalSpy banner(l.bannerPane, &WebPane::loadFinished);
    l.show();
    QVERIFY(QTest::qWaitForWindowExposed(&l));
    QVERIFY(banner.wait(10000));
    QCOMPARE(banner.first().first().toBool(), true);
    QVERIFY(!l.bannerPane->toPlainText().isEmpty());

    // The notice board is opened later by a timer, so the test polls for it while the event loop
    // keeps running.
    QTRY_VERIFY_WITH_TIMEOUT(l.noticeBoard != nullptr, 5000);
    QCOMPARE(rig->state.login.NoticeShown, QStringLiteral("2"));
    // The timer has to stop once the board is open, or it could open it a second time.
    QVERIFY(!l.noticeTimer->isActive());
    NoticeBoard& notice = *l.noticeBoard;
    QCOMPARE(notice.windowTitle(), QStringLiteral("公告栏"));
    // The board sits at a fixed horizontal distance from the login window, with both tops level.
    QCOMPARE(notice.pos(), l.pos() + QPoint(LoginWindow::kNoticeOffsetX, 0));
    QTRY_VERIFY_WITH_TIMEOUT(!notice.noticePane->toPlainText().isEmpty(), 10000);
    const auto pages = rig->backend.log().forEndpoint(QStringLiteral("right"));
    // The page was requested once, which also shows that no second board was loaded.
    QCOMPARE(pages.size(), 1);

    l.move(l.pos() + QPoint(40, 25));
    // Polled, because the board follows through the window's move event, which may arrive only
    // when events are processed.
    QTRY_COMPARE(notice.pos(), l.pos() + QPoint(LoginWindow::kNoticeOffsetX, 0));

    // An accepted login closes the window and drops the notice board.
    rig->loginAs(QStringLiteral("demo"), QStringLiteral("demo123"));
    // From here on the notice reference must not be used, as the login has dropped the board it
    // refers to.
    QVERIFY(rig->state.login.LoggedIn);
    QVERIFY(l.noticeBoard == nullptr);
    QVERIFY(!l.isVisible());
}

void TestLoginWindow::buttonsOpenTheirPages()
{
    rig->createWindows();
    // No login has taken place, so the recharge page has to be available without one. The address
    // lands in the recorder, where it can be compared.
    rig->login->rechargeButton->click();
    QCOMPARE(rig->recorder.urls, QStringList{"http://user.example/centre"});
    // The window has not been shown yet, so isVisible() would be false for every child. isHidden()
    // is true only for those hidden on purpose.
    QVERIFY(rig->login->autoRedialCheck->isHidden());
    QVERIFY(rig->login->contactButton->isHidden());
    QVERIFY(rig->login->websiteButton->isHidden());
    // Shown first, so that the check after the click proves the button closed the window.
    rig->login->show();
    rig->login->closeButton->click();
    QVERIFY(!rig->login->isVisible());
    QVERIFY(!rig->state.login.LoggedIn);
}

void TestLoginWindow::boxWithoutWindowOpensAboveTheLoginWindow()
{
    // As at start-up: the login window runs modally and stays on top, and a notice comes
    // without a window of its own (the network service's, say).
    rig->createWindows();
    WidgetPresenter presenter;
    const Messages boxes(presenter, [this] { return rig->state.login.LanguageCode; });
    struct Seen
    {
        bool ran = false;
        QWidget* parent = nullptr;
        QWindow* transientParent = nullptr;
        QWindow* loginWindow = nullptr;
        bool visible = false;
        bool onTop = false;
        bool modal = false;
    };
    auto seen = std::make_shared<Seen>();
    test::LoginRig::onNextModal<LoginWindow>([seen, &boxes](LoginWindow& login) {
        test::onNextModal<QMessageBox>([seen, &login](QMessageBox& box) {
            seen->ran = true;
            seen->parent = box.parentWidget();
            seen->transientParent =
                box.windowHandle() ? box.windowHandle()->transientParent() : nullptr;
            seen->loginWindow = login.windowHandle();
            seen->visible = box.isVisible();
            seen->onTop = box.windowFlags() & Qt::WindowStaysOnTopHint;
            seen->modal = QApplication::activeModalWidget() == &box;
            box.accept();
        });
        boxes.WarnBox(QStringLiteral("网络保护不可用：网络服务未安装。"));
        login.reject();
    });
    rig->login->exec();
    QVERIFY(seen->ran);
    QCOMPARE(seen->parent, rig->login.get());
    QVERIFY(seen->loginWindow);
    QCOMPARE(seen->transientParent, seen->loginWindow);
    QVERIFY(seen->visible);
    QVERIFY(seen->onTop);
    QVERIFY(seen->modal);
}

void TestLoginWindow::cancelledWaitLeavesNothing_data()
{
    QTest::addColumn<QString>("endpoint"); // the request held back
    QTest::addColumn<bool>("escape");      // cancelled by Escape, else by the button

    QTest::newRow("discovery, button") << "netcheck" << false;
    QTest::newRow("discovery, Escape") << "netcheck" << true;
    QTest::newRow("account check, button") << "usercheck" << false;
    QTest::newRow("account check, Escape") << "usercheck" << true;
    QTest::newRow("line list, button") << "vpnlist" << false;
    QTest::newRow("line list, Escape") << "vpnlist" << true;
}

void TestLoginWindow::cancelledWaitLeavesNothing()
{
    QFETCH(QString, endpoint);
    QFETCH(bool, escape);

    rig->createWindows();
    LoginWindow& l = *rig->login;
    l.rememberPasswordCheck->setChecked(true);
    l.show();
    QVERIFY(QTest::qWaitForWindowExposed(&l));
    Fault held;
    held.endpoint = endpoint;
    held.listener = endpoint == QLatin1String("netcheck") ? QStringLiteral("primary") : QString();
    held.delayMs = kLateReplyMs;
    held.times = 1;
    rig->backend.logic().addFault(held);

    // While the held request waits: what the window shows, then the cancel.
    struct Seen
    {
        bool ran = false;
        bool progress = false;
        bool cancelOffered = false;
        bool loginButtonHidden = false;
        bool fieldsLocked = false;
        QString status;
    };
    auto seen = std::make_shared<Seen>();
    auto* poll = new QTimer(&l);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, &l, [&, poll, seen] {
        if (!l.waiting() || rig->backend.log().forEndpoint(endpoint).isEmpty())
            return;
        poll->stop();
        seen->ran = true;
        seen->progress = l.waitProgress->isVisible();
        seen->cancelOffered = l.cancelWaitButton->isVisible() && l.cancelWaitButton->isEnabled();
        seen->loginButtonHidden = !l.loginButton->isVisible();
        seen->fieldsLocked = !l.userNameEdit->isEnabled() && !l.passwordEdit->isEnabled();
        seen->status = l.statusLabel->isVisible() ? l.statusLabel->text() : QString();
        if (escape)
            QTest::keyClick(l.focusWidget() ? l.focusWidget() : &l, Qt::Key_Escape);
        else
            l.cancelWaitButton->click();
    });
    poll->start();
    rig->loginAs(QStringLiteral("demo"), QStringLiteral("demo123"));

    QVERIFY(seen->ran);
    QVERIFY(seen->progress);
    QVERIFY(seen->cancelOffered);
    QVERIFY(seen->loginButtonHidden);
    QVERIFY(seen->fieldsLocked);
    QCOMPARE(seen->status, QStringLiteral("请稍候，正在向主节点获取连接信息......"));

    // The window is as before the login button was pressed, and nothing of the attempt
    // was kept, neither at once nor once the held reply has come.
    const auto checkNothingKept = [&] {
        QVERIFY(l.isVisible());
        QVERIFY(!l.loginRunning());
        QVERIFY(!l.waitProgress->isVisible());
        QVERIFY(!l.cancelWaitButton->isVisible());
        QVERIFY(l.loginButton->isVisible() && l.loginButton->isEnabled());
        QVERIFY(l.registerButton->isVisible() && l.rechargeButton->isVisible());
        QVERIFY(l.userNameEdit->isEnabled() && l.passwordEdit->isEnabled());
        QVERIFY(!l.statusLabel->isVisible());
        QVERIFY(rig->recorder.boxes.isEmpty());
        QVERIFY(!rig->state.login.LoggedIn);
        QVERIFY(rig->state.login.UserName.isEmpty());
        QVERIFY(rig->state.login.AccountSummary.isEmpty());
        QVERIFY(rig->catalogue.isEmpty());
        QVERIFY(rig->main->accountLabel->text().isEmpty());
        QVERIFY(!userValue(rig->registry, reglayout::kSavePassword));
        QVERIFY(!userValue(rig->registry, reglayout::kUserName));
    };
    checkNothingKept();
    QTest::qWait(kAfterLateReplyMs);
    checkNothingKept();
    // No further attempt after the cancelled one: no fallback, no next step.
    QCOMPARE(rig->backend.log().forEndpoint(QStringLiteral("netcheck")).size(), 1);
    QCOMPARE(rig->backend.log().forEndpoint(QStringLiteral("usercheck")).size(),
             endpoint == QLatin1String("netcheck") ? 0 : 1);
    QCOMPARE(rig->backend.log().forEndpoint(QStringLiteral("vpnlist")).size(),
             endpoint == QLatin1String("vpnlist") ? 1 : 0);

    // The next press logs in as if the cancelled attempt had never been.
    rig->loginAs(QStringLiteral("demo"), QStringLiteral("demo123"));
    QVERIFY(rig->state.login.LoggedIn);
    QVERIFY(rig->recorder.boxes.isEmpty());
    QVERIFY(!rig->catalogue.isEmpty());
    QVERIFY(userValue(rig->registry, reglayout::kUserName));
    QVERIFY(!l.isVisible());
}

void TestLoginWindow::closingDuringTheWaitEndsIt()
{
    // The first discovery host never answers (until the test ends). Closing the window
    // drops that request at once: the fallback host is not asked and nobody is logged in.
    rig->createWindows();
    LoginWindow& l = *rig->login;
    l.show();
    QVERIFY(QTest::qWaitForWindowExposed(&l));
    Fault hang;
    hang.endpoint = QStringLiteral("netcheck");
    hang.listener = QStringLiteral("primary");
    hang.delayMs = 10 * 60 * 1000;
    rig->backend.logic().addFault(hang);
    auto* poll = new QTimer(&l);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, &l, [&, poll] {
        if (!l.waiting() || rig->backend.log().forEndpoint(QStringLiteral("netcheck")).isEmpty())
            return;
        poll->stop();
        l.closeButton->click();
    });
    poll->start();
    rig->loginAs(QStringLiteral("demo"), QStringLiteral("demo123"));
    QVERIFY(!l.isVisible());
    QVERIFY(!rig->state.login.LoggedIn);
    QVERIFY(rig->recorder.boxes.isEmpty());
    QCOMPARE(rig->backend.log().forEndpoint(QStringLiteral("netcheck")).size(), 1);
}

QTEST_MAIN(TestLoginWindow)
#include "test_loginwindow.moc"
