// The connect command against the reference back end, on the simulated dialer: where it
// stops before dialling (and how it leaves the window), browser clearing, L2TP readiness,
// the credentials by server kind and ipcheck reply, and the ipcheck request itself.
#include "backend/digests.h"
#include "common/language.h"
#include "connectionrig.h"
#include "tunnel/connectiontexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>

using namespace lumvex;
using refserver::Fixture;

// Drives the connect command through a ConnectionRig and reads the outcome from the window, the
// presenter's message boxes, the connection state, the dialled entry and the requests recorded by
// the back end. A test builds its own rig, starts it, prepares flags, faults or controls, then
// picks a line and connects, so no state passes from one row to the next. Preparation has to come
// before the connect, since the command acts on what it finds then. The IPsec flag matters most:
// unset, an L2TP dial shows the first-use box and upsets the box counts. The metatype declaration
// lets DeviceKind be a test data column.
Q_DECLARE_METATYPE(platform::DeviceKind)

namespace {

// Area names are matched against the Simplified Chinese text of the fixture, so these constants
// must equal it character for character.
const QString kHongKong = QStringLiteral("香港");
const QString kTaiwan = QStringLiteral("台湾");
const QString kRelay = QStringLiteral("智能中转");

// The demo fixture with two lines more: a relay entry that no line satisfies and a line
// whose address is no address.
Fixture DemoWithOddLines()
{
    Fixture f = Fixture::demo();
    for (refserver::Area& area : f.areas) {
        if (area.name.in(refserver::Language::Simplified) == kRelay) {
            refserver::Line relay;
            relay.name = refserver::LocalizedText(QStringLiteral("无处中转"));
            relay.address = QStringLiteral("127.10.6.9");
            relay.onlineRate = QStringLiteral("5%");
            // The relay entry looks for lines by this mode and key. No line carries the key, so
            // the search finds no candidate and the command has to give up before dialling.
            relay.mode = QStringLiteral("2");
            relay.modeKey = refserver::LocalizedText(QStringLiteral("不存在"));
            area.lines.append(relay);
        }
        if (area.name.in(refserver::Language::Simplified) == kHongKong) {
            refserver::Line bad;
            bad.name = refserver::LocalizedText(QStringLiteral("香港坏址"));
            // The spaces and the exclamation mark make this neither an IP address nor a host name,
            // so the dialer refuses to start with error 769.
            bad.address = QStringLiteral("no such address!");
            bad.onlineRate = QStringLiteral("5%");
            area.lines.append(bad);
        }
    }
    return f;
}

// The demo fixture with a Hong Kong line whose address is a host name.
Fixture DemoWithNamedLine()
{
    Fixture f = Fixture::demo();
    for (refserver::Area& area : f.areas) {
        if (area.name.in(refserver::Language::Simplified) == kHongKong) {
            refserver::Line named;
            named.name = refserver::LocalizedText(QStringLiteral("香港名址"));
            named.address = QStringLiteral("multi.example");
            named.onlineRate = QStringLiteral("5%");
            area.lines.append(named);
        }
    }
    return f;
}

} // namespace

// Qt Test runs a slot named X_data first and then X once for each row it added, so the two names
// must match exactly. Columns are fetched by name and type, while the values of a row are taken in
// the order in which the columns were added.
class TestConnectCommand : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void endsBeforeDialling_data();
    void endsBeforeDialling();
    void browserClearing_data();
    void browserClearing();
    void l2tpReadiness_data();
    void l2tpReadiness();
    void l2tpFirstUseOnce();
    void dialSetupAdvice_data();
    void dialSetupAdvice();
    void credentials_data();
    void credentials();
    void ipcheckRequest();
    void ipcheckTimeOut_data();
    void ipcheckTimeOut();
    void serverNameResolvedOnce_data();
    void serverNameResolvedOnce();
    void refusedStartUndoesTheLock();
};

void TestConnectCommand::endsBeforeDialling_data()
{
    // A tag that the test body turns into a change of the rig or window. An empty tag, or one the
    // body does not know, changes nothing.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("line");
    // The exact text of the one expected message box; an empty string means that no box may
    // appear.
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("status");
    // True when the window must stay in its connecting state: connect button and line tree
    // disabled, disconnect button enabled.
    QTest::addColumn<bool>("locked");

    // The test writes this text itself before the click, so finding it afterwards proves that the
    // command left the status line alone. The next text, by contrast, shows that the command went
    // through a disconnect.
    const QString idle = QStringLiteral("未连接");
    const QString disconnected = QStringLiteral("连接已经断开");
    QTest::newRow("options refused") << "both changes" << kHongKong << "香港01"
                                     << "自动换IP和自动重拨不能同时启用" << idle << false;
    QTest::newRow("no line chosen") << "no line" << kHongKong << "香港01"
                                    << "" << idle << false;
    // The box stays in Simplified Chinese although the language is English, while the status line
    // follows the language.
    QTest::newRow("expired account, even in English") << "expired" << kHongKong << "香港01"
                                                      << "你的账户已过期，请充值后重新登录连接"
                                                      << "Disconected" << false;
    // The disconnect button is the way back.
    QTest::newRow("empty entry: stays locked") << "" << kTaiwan << "台湾维护中"
                                               << "发生错误，请关闭程序再重新运行" << idle << true;
    QTest::newRow("relay without a candidate")
        << "" << kRelay << "无处中转"
        << "无法向服务器查询线路信息，请重新尝试连接或稍后再试." << disconnected << false;
    // The IPsec flag is set for this row as for the others, so the box comes from L2TP being
    // unavailable and not from a first use.
    QTest::newRow("L2TP cannot be reached")
        << "no l2tp" << kHongKong << "香港01"
        << "系统出错，不支持L2TP，将以模式一连接" << disconnected << false;
    // An empty reply counts as a network problem and is told on the status line without a box. A
    // refusal, as in the next row, gets a box and the plain disconnected status.
    QTest::newRow("empty ipcheck reply")
        << "" << kTaiwan << "台湾05"
        << ""
        << "服务器繁忙或此时网络质量差，请更换线路或稍后再试" << false;
    QTest::newRow("ipcheck refused")
        << "wrong check key" << kHongKong << "香港04"
        << "无法向服务器查询线路信息，请重新尝试连接或稍后再试." << disconnected << false;
    // The error code and its text go to the status line alone: error 769 concerns the line's
    // address, so no advice box about this machine follows.
    QTest::newRow("the dial does not start")
        << "" << kHongKong << "香港坏址"
        << ""
        << "错误代码769-The server address is not valid." << false;
}

void TestConnectCommand::endsBeforeDialling()
{
    QFETCH(QString, setup);
    QFETCH(QString, area);
    QFETCH(QString, line);
    QFETCH(QString, box);
    QFETCH(QString, status);
    QFETCH(bool, locked);

    test::ConnectionRig rig(DemoWithOddLines());
    QVERIFY2(rig.start(), qPrintable(rig.backend.error()));
    // Marks the machine as already prepared for L2TP, so that the first-use box cannot be taken
    // for the one a row expects.
    rig.l2tp.setIpsecFlag();
    MainWindow& w = *rig.window;
    w.statusLabel->setText(QStringLiteral("未连接"));
    if (setup == QLatin1String("both changes")) {
        w.autoChangeCheck->setChecked(true);
        w.redialCheck->setChecked(true);
    } else if (setup == QLatin1String("expired")) {
        // The login state is altered only after start(), which therefore still runs with the demo
        // account's own values.
        rig.state.login.AccountExpired = QStringLiteral("2");
        rig.state.login.LanguageCode = kEnglish;
    } else if (setup == QLatin1String("no l2tp")) {
        rig.l2tp.setAvailable(false);
    } else if (setup == QLatin1String("wrong check key")) {
        // The check code is computed from the two check keys, so a different first key gives a
        // code that the back end refuses.
        rig.state.login.CheckKeyA = QStringLiteral("0123456789abcdef0123456789abcdef");
    }
    // The line is chosen before the "no line" setup clears the selector; the other way round,
    // choosing would select a line again.
    rig.choose(area, line);
    if (setup == QLatin1String("no line"))
        w.lineSelector->setCurrentIndex(-1);
    w.connectButton->click();
    rig.settle();

    QCOMPARE(rig.presenter.lastText(), box);
    // Counting the boxes as well as comparing the last text catches a second box, which the text
    // alone would hide.
    QCOMPARE(rig.presenter.boxes.size(), box.isEmpty() ? 0 : 1);
    QCOMPARE(w.statusLabel->text(), status);
    QCOMPARE(w.connectButton->isEnabled(), !locked);
    QCOMPARE(w.disconnectButton->isEnabled(), locked);
    QCOMPARE(w.lineTree->isEnabled(), !locked);
    // The command's own record and the dialer are both checked, so a dial left running behind a
    // cleared handle would show. The expected value is cast because QCOMPARE wants both sides of
    // the same type.
    QCOMPARE(rig.state.connection.ConnHandle, quintptr(0));
    QCOMPARE(rig.dialer->activeConnection().handle, 0u);
    // Holds for the locked row too: the window waits for the user there, with no timer left to act
    // on its own.
    QVERIFY(rig.runningTimers().isEmpty());
}

void TestConnectCommand::browserClearing_data()
{
    QTest::addColumn<bool>("forIpChange");
    QTest::addColumn<bool>("fails");
    // The clearing steps in the order they ran. Cookies come before the cache, so a failure at the
    // cookies leaves a list of one and the cache untouched.
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("dialled");

    QTest::newRow("cleared, then dialled")
        << false << false << QStringList{"cookies", "cache"} << true;
    QTest::newRow("failed: the command ends") << false << true << QStringList{"cookies"} << false;
    QTest::newRow("IP change: not cleared") << true << false << QStringList{} << true;
}

void TestConnectCommand::browserClearing()
{
    QFETCH(bool, forIpChange);
    QFETCH(bool, fails);
    QFETCH(QStringList, calls);
    QFETCH(bool, dialled);

    test::ConnectionRig rig;
    QVERIFY2(rig.start(), qPrintable(rig.backend.error()));
    rig.l2tp.setIpsecFlag();
    rig.traces.failCookies = fails;
    rig.window->clearBrowserCheck->setChecked(true);
    rig.choose(kHongKong, QStringLiteral("香港01"));
    // An IP change enters through its own controller method instead of the button. The clearing
    // box is ticked in both cases, so the empty call list comes from the entry point and not from
    // the option.
    if (forIpChange)
        rig.controller->ipChangeConnect();
    else
        rig.window->connectButton->click();
    rig.settle();

    QCOMPARE(rig.traces.calls, calls);
    QCOMPARE(rig.state.connection.ConnHandle != 0, dialled);
    // A failed clearing leaves its progress text standing in red as the only sign of the error,
    // and the connect button must be usable for another try.
    if (fails) {
        QCOMPARE(rig.window->statusLabel->text(), QStringLiteral("正在清理缓存和cookies"));
        QCOMPARE(rig.window->statusLabel->palette().color(QPalette::WindowText), QColor(Qt::red));
        QVERIFY(rig.window->connectButton->isEnabled());
    }
}

void TestConnectCommand::l2tpReadiness_data()
{
    QTest::addColumn<bool>("modeTwo");
    QTest::addColumn<QString>("line");
    // Three flags describe the preparation: whether the machine's flag was set beforehand, whether
    // this dial must prepare L2TP, and whether readiness is looked at at all, which happens only
    // for an L2TP dial.
    QTest::addColumn<bool>("flagBefore");
    QTest::addColumn<bool>("firstUse");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<platform::DeviceKind>("device");

    using platform::DeviceKind;
    QTest::newRow("mode two, first use")
        << true << "香港01" << false << true << true << DeviceKind::L2tp;
    QTest::newRow("mode two, flag set")
        << true << "香港01" << true << false << true << DeviceKind::L2tp;
    QTest::newRow("mode one") << false << "香港01" << false << false << false << DeviceKind::Pptp;
    // The line's own protocol outranks the chosen mode: this one dials L2TP and prepares it in
    // mode one, while the PPTP-only line below dials PPTP in mode two and leaves the flag unset.
    QTest::newRow("mode one, L2TP-only line")
        << false << "香港07" << false << true << true << DeviceKind::L2tp;
    QTest::newRow("mode two, PPTP-only line")
        << true << "香港02" << false << false << false << DeviceKind::Pptp;
}

void TestConnectCommand::l2tpReadiness()
{
    QFETCH(bool, modeTwo);
    QFETCH(QString, line);
    QFETCH(bool, flagBefore);
    QFETCH(bool, firstUse);
    QFETCH(bool, checked);
    QFETCH(platform::DeviceKind, device);

    test::ConnectionRig rig;
    QVERIFY2(rig.start(), qPrintable(rig.backend.error()));
    if (flagBefore)
        rig.l2tp.setIpsecFlag();
    (modeTwo ? rig.window->l2tpModeButton : rig.window->pptpModeButton)->setChecked(true);
    rig.connect(kHongKong, line);

    QCOMPARE(rig.dialled().device, device);
    // The flag ends up set if it was set before or if an L2TP dial went through the check. For
    // mode one on 香港01 that is false || false, so a PPTP dial must not set it.
    QCOMPARE(rig.l2tp.flagSet(), flagBefore || checked);
    QCOMPARE(rig.l2tp.preparations(), firstUse ? 1 : 0);
    if (firstUse) {
        QCOMPARE(rig.presenter.lastText(), connectiontext::kL2tpFirstUse.simplified);
        // The notice is still on the status line once the dial has begun; nothing in the connect
        // command overwrites it.
        QCOMPARE(rig.window->statusLabel->text(),
                 QStringLiteral("正在进行L2TP设置，请稍等10秒左右......"));
    } else {
        QVERIFY(rig.presenter.boxes.isEmpty());
    }
}

// The first-use message tells what is prepared and asks for no restart; it comes once for
// the machine: not again for a later L2TP dial (an L2TP-only line in mode one included),
// nor for a new window on the same machine.
void TestConnectCommand::l2tpFirstUseOnce()
{
    test::ConnectionRig rig;
    QVERIFY2(rig.start(), qPrintable(rig.backend.error()));
    rig.window->l2tpModeButton->setChecked(true);
    rig.connect(kHongKong, QStringLiteral("香港01"));
    QCOMPARE(rig.presenter.boxes.size(), 1);
    // The message consists of two paragraphs parted by a blank line: the first is compared whole,
    // the second only for the promises that matter.
    const QStringList lines = rig.presenter.lastText().split(QStringLiteral("\r\n\r\n"));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(
        lines.at(0),
        QStringLiteral(
            "1、此台电脑是第一次使用模式二，点击确定后将自动进行必要的参数设置，请稍等10秒左右"));
    QVERIFY2(lines.at(1).contains(QStringLiteral("无需重新启动电脑")), qPrintable(lines.at(1)));
    QVERIFY2(lines.at(1).contains(QStringLiteral("L2TP")), qPrintable(lines.at(1)));
    // The connection has to be up before the disconnect, so that the next dial follows a complete
    // session and not an aborted attempt.
    rig.pollAt(2000);
    QVERIFY(rig.state.connection.VpnConnected);
    rig.controller->disconnectClicked();

    rig.window->pptpModeButton->setChecked(true);
    // Mode one is selected here, so the L2TP device checked next can come only from the line
    // itself.
    rig.connect(kHongKong, QStringLiteral("香港07"), 5000);
    QCOMPARE(rig.dialled().device, platform::DeviceKind::L2tp);
    rig.controller->disconnectClicked();

    // The program started again on this machine: the flag is the machine's, not the window's.
    rig.controller.reset();
    rig.optionBox.reset();
    rig.window.reset();
    rig.makeWindows();
    rig.window->l2tpModeButton->setChecked(true);
    rig.connect(kHongKong, QStringLiteral("香港01"), 10000);
    QCOMPARE(rig.dialled().device, platform::DeviceKind::L2tp);
    QCOMPARE(rig.presenter.boxes.size(), 1);
    QCOMPARE(rig.l2tp.preparations(), 1);
}

// A dial that cannot be set up (its entry not written) shows the advice; one that does not
// start shows it too where its error names a cause on this machine. With mode one the
// advice says nothing of mode two: it once opened with "the first use of mode two, restart
// the computer" whatever had happened.
void TestConnectCommand::dialSetupAdvice_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<bool>("modeTwo");
    // Zero means no error. A write error strikes while the entry is being set up and leaves the
    // plain disconnected status; a start error comes later and puts its code and text on the
    // status line.
    QTest::addColumn<int>("writeError");
    QTest::addColumn<int>("startError");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("shown");  // fragments of the box; none: no box
    QTest::addColumn<QStringList>("absent"); // nowhere in the box

    const QString lead = QStringLiteral("无法建立连接，请您尝试以下其中一种或多种操作:");
    const QString leadEnglish = QStringLiteral(
        "Unable to establish a connection, please try one or more of the following operation:");
    // Words of advice that fits only another operating system or asks for a reboot. They are
    // searched without regard to case, so "windows" also finds "Windows".
    const QStringList windows{"windows", "Telephony", "RTbackup", "360", "重新启动电脑", "reboot"};
    // The advice begins with the lead, a blank line and the item numbered 1, so this joined
    // fragment also fixes which cause is named first.
    QTest::newRow("mode one, the network service gone")
        << kSimplifiedChinese << false << 900 << 0 << "连接已经断开"
        << QStringList{lead + "\r\n\r\n1、网络服务lumvexd没有响应", "连接日志"}
        << QStringList{"模式二", "L2TP"} + windows;
    QTest::newRow("mode two, the user refused, English")
        << kEnglish << true << 649 << 0 << "Disconected"
        << QStringList{leadEnglish, "polkit", "Connection log"} << windows;
    // The checks follow the protocol: PPTP gets its package and TCP port 1723, and the L2TP daemon
    // and UDP must not be mentioned.
    QTest::newRow("mode one, an unusable entry: the checks for PPTP")
        << kSimplifiedChinese << false << 624 << 0 << "连接已经断开"
        << QStringList{lead, "lumvexd", "pptp-linux", "TCP端口1723", "连接日志"}
        << QStringList{"模式二", "xl2tpd", "UDP"} + windows;
    QTest::newRow("the dial does not start: pppd missing")
        << kSimplifiedChinese << false << 0 << 608
        << "错误代码608-The PPP program (pppd) is not installed."
        << QStringList{lead, "apt install ppp", "连接日志"} << windows + QStringList{"模式二"};
    // Prefix and lead are converted to Traditional Chinese, but the error text after the code
    // stays English. Mode two names xl2tpd as the package to install and must not suggest the PPTP
    // one.
    QTest::newRow("the dial does not start, Traditional: xl2tpd missing")
        << kTraditionalChinese << true << 0 << 609
        << ToTraditional(QStringLiteral("错误代码")) +
               "609-The tunnel program (pptp or xl2tpd) is not installed."
        << QStringList{ToTraditional(lead), "apt install xl2tpd"}
        << windows + QStringList{"pptp-linux"};
    QTest::newRow("the dial does not start, no cause here: the status only")
        << kSimplifiedChinese << false << 0 << 756
        << "错误代码756-A connection is already being dialled." << QStringList{} << QStringList{};
}

void TestConnectCommand::dialSetupAdvice()
{
    QFETCH(int, language);
    QFETCH(bool, modeTwo);
    QFETCH(int, writeError);
    QFETCH(int, startError);
    QFETCH(QString, status);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, absent);

    test::ConnectionRig rig;
    QVERIFY2(rig.start(), qPrintable(rig.backend.error()));
    rig.l2tp.setIpsecFlag();
    rig.state.login.LanguageCode = language;
    rig.dialer->setWriteError(writeError);
    rig.dialer->setStartError(startError);
    (modeTwo ? rig.window->l2tpModeButton : rig.window->pptpModeButton)->setChecked(true);
    rig.connect(kHongKong, QStringLiteral("香港01"));

    QCOMPARE(rig.window->statusLabel->text(), status);
    // A row without fragments expects no box at all. The loops below then have nothing to look
    // for, so this count is the real check for that row.
    QCOMPARE(rig.presenter.boxes.size(), shown.isEmpty() ? 0 : 1);
    const QString box = rig.presenter.lastText();
    // Unwanted words are matched in any case to be strict; the wanted fragments below must appear
    // exactly as written.
    for (const QString& word : absent)
        QVERIFY2(!box.contains(word, Qt::CaseInsensitive),
                 qPrintable(word + QStringLiteral(" in: ") + box));
    for (const QString& fragment : shown)
        QVERIFY2(box.contains(fragment), qPrintable(fragment + QStringLiteral(" not in: ") + box));
    QVERIFY(rig.window->connectButton->isEnabled());
    QCOMPARE(rig.state.connection.ConnHandle, quintptr(0));
    QVERIFY(rig.runningTimers().isEmpty());
}

void TestConnectCommand::credentials_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("asked"); // the back end's ipcheck
    QTest::addColumn<QString>("dialUser");
    QTest::addColumn<QString>("dialPassword");
    // True where the account's own password is dialled. Only a reply that brings a password of its
    // own turns the reports on: 香港05 gives false, while 香港06, which brings just a name, gives
    // true.
    QTest::addColumn<bool>("suppressed");

    QTest::newRow("kind 1: the account") << "demo"
                                         << "demo123" << kHongKong << "香港01" << false << "demo"
                                         << "demo123" << true;
    // The realm is put before the account name with one backslash, written twice here as a C++
    // escape. The password is unchanged and the back end is not asked.
    QTest::newRow("kind 3: realm")
        << "demo"
        << "demo123" << kHongKong << "香港03" << false << "quintelo03\\demo"
        << "demo123" << true;
    // The token approves the dial without replacing anything, so the account's name and password
    // are used although a request was made.
    QTest::newRow("check token") << "demo"
                                 << "demo123" << kHongKong << "香港04" << true << "demo"
                                 << "demo123" << true;
    QTest::newRow("line credentials") << "demo"
                                      << "demo123" << kHongKong << "香港05" << true << "hk05dial"
                                      << "Hk05#pass" << false;
    // Chinese characters in the password show a wrong decoding of the reply at once, which plain
    // ASCII credentials would let through.
    QTest::newRow("line password in the back end's encoding")
        << "demo"
        << "demo123" << kTaiwan << "台湾04" << true << "tw04dial"
        << "台湾04密码" << false;
    // The same line as in the row before last gives other credentials to another account, so the
    // result must come from the reply for this user and not from the line.
    QTest::newRow("the account's own line credentials")
        << "vip"
        << "vip12345" << kHongKong << "香港05" << true << "vip_hk05"
        << "线路密码05" << false;
    QTest::newRow("line name only") << "demo"
                                    << "demo123" << kHongKong << "香港06" << true << "hk06name"
                                    << "demo123" << true;
    // The fourth of the seven Hong Kong lines, 香港04, asks the back end.
    QTest::newRow("relay: the drawn line's kind")
        << "demo"
        << "demo123" << kRelay << "香港随机" << true << "demo"
        << "demo123" << true;
}

void TestConnectCommand::credentials()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, area);
    QFETCH(QString, line);
    QFETCH(bool, asked);
    QFETCH(QString, dialUser);
    QFETCH(QString, dialPassword);
    QFETCH(bool, suppressed);

    test::ConnectionRig rig;
    QVERIFY2(rig.start(user, password), qPrintable(rig.backend.error()));
    rig.l2tp.setIpsecFlag();
    // Draws count from zero, so 3 picks the fourth line, 香港04. That line needs the back end's
    // token, which is why the relay row expects one request.
    rig.draws = {3}; // a relay draws its line first
    rig.connect(area, line);

    const platform::DialEntry entry = rig.dialled();
    QCOMPARE(entry.userName, dialUser);
    QCOMPARE(entry.password, dialPassword);
    QCOMPARE(rig.state.connection.ReportsSuppressed, suppressed);
    // Lines that need no authorisation must cause no request, and the others exactly one.
    QCOMPARE(rig.requests("ipcheck").size(), asked ? 1 : 0);
    QCOMPARE(entry.name, QStringLiteral("121495345"));
    QCOMPARE(rig.state.connection.EntryName, entry.name);
    QVERIFY(rig.state.connection.ConnectionId.startsWith(QStringLiteral("2026121495345")));
    // The identifier begins with 13 characters, the four of "2026" and the nine of the entry name,
    // and 8 more follow, 21 in all.
    QCOMPARE(rig.state.connection.ConnectionId.size(), 13 + 8);
    QCOMPARE(rig.state.connection.ServerAddress, entry.serverAddress);
    QVERIFY(rig.presenter.boxes.isEmpty());
}

// The form as the back end receives it: POST over HTTP/1.0 to the service host, the four
// fields in order, the password percent-encoded in UTF-8, the check code of the keys.
void TestConnectCommand::ipcheckRequest()
{
    test::ConnectionRig rig;
    // The Chinese characters and the space test the encoding: each character becomes three UTF-8
    // bytes, 汉 giving %E6%B1%89, and the space must become %20 and not a plus sign.
    const QString password = QStringLiteral("汉字 密码");
    QVERIFY2(rig.start(QStringLiteral("hanzi"), password), qPrintable(rig.backend.error()));
    rig.l2tp.setIpsecFlag();
    rig.connect(kHongKong, QStringLiteral("香港04"));

    // The list is kept in a local variable because r below refers to an element of it. The size is
    // checked before first(), which must not be called on an empty list.
    const auto requests = rig.requests("ipcheck");
    QCOMPARE(requests.size(), 1);
    const refserver::RecordedRequest& r = requests.first();
    QCOMPARE(r.listener, QStringLiteral("service"));
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.version, QByteArray("HTTP/1.0"));
    QCOMPARE(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(r.header("User-Agent"), QByteArray("Mozilla/3.0 (compatible; Indy Library)"));
    const LoginState& login = rig.state.login;
    const QString checkCode = ComputeCheckCode(login.CheckKeyA, login.CheckKeyB);
    // The body is compared as one string of bytes, so the order, spelling and letter case of the
    // field names count as well as their values.
    QCOMPARE(r.body, QByteArray("serverip=127.10.1.4&username=hanzi&Upassword=") +
                         QByteArray("%E6%B1%89%E5%AD%97%20%E5%AF%86%E7%A0%81") +
                         QByteArray("&checkcode=") + checkCode.toLatin1());
    QCOMPARE(login.CheckCode, checkCode);
    // The percent-encoding belongs to the request alone; the dialer gets the password as the user
    // typed it.
    QCOMPARE(rig.dialled().password, password);
}

void TestConnectCommand::ipcheckTimeOut_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("dialled");

    // The delays lie on either side of the 4000 ms limit, 1000 ms below and 600 ms above, which
    // leaves a slow machine some room in the first row.
    QTest::newRow("3 s: still in time") << 3000 << true;
    QTest::newRow("4.6 s: too late") << 4600 << false;
}

// The request waits 4 s for its reply, once, on the service host only.
void TestConnectCommand::ipcheckTimeOut()
{
    QFETCH(int, delayMs);
    QFETCH(bool, dialled);

    test::ConnectionRig rig;
    QVERIFY2(rig.start(), qPrintable(rig.backend.error()));
    rig.l2tp.setIpsecFlag();
    refserver::Fault slow;
    slow.endpoint = QStringLiteral("ipcheck");
    slow.delayMs = delayMs;
    // The fault is added after start() and names one endpoint, so only the authorisation request
    // is delayed.
    rig.backend.logic().addFault(slow);
    rig.connect(kHongKong, QStringLiteral("香港05"));

    QCOMPARE(rig.state.connection.ConnHandle != 0, dialled);
    // Also holds for the late row: a request that timed out is not sent again.
    QCOMPARE(rig.requests("ipcheck").size(), 1);
    if (!dialled) {
        QCOMPARE(rig.window->statusLabel->text(),
                 QStringLiteral("服务器繁忙或此时网络质量差，请更换线路或稍后再试"));
        QVERIFY(rig.window->connectButton->isEnabled());
    }
}

void TestConnectCommand::serverNameResolvedOnce_data()
{
    QTest::addColumn<bool>("lockOn");
    QTest::addColumn<bool>("resolves");
    QTest::newRow("lock on") << true << true;
    QTest::newRow("lock off") << false << true;
    QTest::newRow("no address: not dialled") << true << false;
}

// A line whose address is a host name: the connect command looks it up once, and the
// lock's host route and the dial take the same address.
void TestConnectCommand::serverNameResolvedOnce()
{
    QFETCH(bool, lockOn);
    QFETCH(bool, resolves);
    test::ConnectionRig rig(DemoWithNamedLine());
    QVERIFY2(rig.start(), qPrintable(rig.backend.error()));
    rig.l2tp.setIpsecFlag();
    // Without this entry the name has no address, and the command must end with error 769 as it
    // does for a malformed address.
    if (resolves)
        rig.facts.addHost(QStringLiteral("multi.example"), QStringLiteral("203.0.113.10"));
    rig.window->localLockCheck->setChecked(lockOn);
    rig.connect(kHongKong, QStringLiteral("香港名址"));

    // The pattern is tied to the start of the route and ends with a space after the full mask, so
    // only a route to this single host counts, not one to a network or to a longer address.
    const QStringList hostRoutes = rig.routes().filter(
        QRegularExpression(QStringLiteral("^203\\.0\\.113\\.10/255\\.255\\.255\\.255 ")));
    if (!resolves) {
        QCOMPARE(rig.state.connection.ConnHandle, 0u);
        QCOMPARE(rig.window->statusLabel->text(),
                 QStringLiteral("错误代码769-The server address is not valid."));
        QVERIFY(hostRoutes.isEmpty());
        return;
    }
    QCOMPARE(rig.dialled().serverAddress, QStringLiteral("203.0.113.10"));
    // The host route belongs to the lock: with the lock off the dial still uses the looked-up
    // address, but no route is added.
    QCOMPARE(hostRoutes.size(), lockOn ? 1 : 0);
    // The reports still name the server as the line list gave it.
    QCOMPARE(rig.state.connection.ServerAddress, QStringLiteral("multi.example"));
}

// Under the lock, a dial that does not start (an unusable address) takes back what its
// attempt applied, so the next line gets its own host route and connects at once.
void TestConnectCommand::refusedStartUndoesTheLock()
{
    test::ConnectionRig rig(DemoWithOddLines());
    QVERIFY2(rig.start(), qPrintable(rig.backend.error()));
    rig.l2tp.setIpsecFlag();
    rig.window->localLockCheck->setChecked(true);
    rig.connect(kHongKong, QStringLiteral("香港坏址"));
    QCOMPARE(rig.state.connection.ConnHandle, quintptr(0));
    // If this mark stayed set after the refused dial, the next attempt could take the server route
    // as already in place and add none for its own server.
    QVERIFY(!rig.state.network.ServerRouteApplied);
    QVERIFY(rig.state.network.DefaultRoutesRemoved); // the lock itself stays

    rig.connect(kHongKong, QStringLiteral("香港01"), 1000);
    const QString server = rig.dialled().serverAddress;
    QVERIFY(!server.isEmpty());
    // The address is taken from the dialled entry, so the route is checked against the server
    // really used. Exactly one match means that the second attempt added its own route, and only
    // once.
    QCOMPARE(rig.routes().filter(server + QStringLiteral("/255.255.255.255 ")).size(), 1);
    rig.pollAt(2500);
    QVERIFY(rig.state.connection.VpnConnected);
}

// Supplies main() with the application object that the widgets need. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestConnectCommand)
#include "test_connectcommand.moc"
