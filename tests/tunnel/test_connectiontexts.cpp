// What the connection writes: dial error texts, the advice when a dial cannot be set up,
// and the traffic line, in the three languages.
#include "common/language.h"
#include "platform/dialerrors.h"
#include "tunnel/connectiontexts.h"

#include <QTest>

using namespace lumvex;
using platform::DeviceKind;

// The advice table has a DeviceKind column, and Qt Test stores every cell through the meta-type
// system, so the type is registered here. The macro has to stand at global scope, outside any
// namespace.
Q_DECLARE_METATYPE(platform::DeviceKind)

namespace {

// The advice arrives as one string; splitting it at this blank line gives the lead and the steps
// as separate list entries.
const QString kParagraph = QStringLiteral("\r\n\r\n");

// The advice's first line, as it has always read.
const QString kLeadEnglish = QStringLiteral(
    "Unable to establish a connection, please try one or more of the following operation:");
// Only English and Simplified are spelled out. The Traditional expectations are converted from the
// Simplified text, so a change of wording is made in two places, not three.
const QString kLeadSimplified = QStringLiteral("无法建立连接，请您尝试以下其中一种或多种操作:");

const QString kLogEnglish = QStringLiteral(
    "Open the connection log (menu \"Connection log\") to see what the dial programs reported");
const QString kLogSimplified = QStringLiteral("打开菜单“连接日志”，查看拨号程序报告的详细情况");

// Builds the expected advice: the lead stays unnumbered at index 0, so step n sits at index n.
// With steps {a, b} the result is lead, "1、a", "2、b". English advice uses the same "、" after the
// number.
QStringList Numbered(const QString& lead, const QStringList& steps)
{
    QStringList lines{lead};
    for (qsizetype i = 0; i < steps.size(); ++i)
        lines.append(QString::number(i + 1) + QStringLiteral("、") + steps.at(i));
    return lines;
}

// Converts line by line after the numbering, so the result has the same number and order of lines
// as its Simplified source.
QStringList Traditional(const QStringList& lines)
{
    QStringList out;
    for (const QString& line : lines)
        out.append(ToTraditional(line));
    return out;
}

} // namespace

// Qt Test runs each slot once per row of the table that its _data twin fills. The slots share no
// state: each one calls a text function with the row's values and compares the whole result.
class TestConnectionTexts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dialError_data();
    void dialError();
    void troubleshootingAdvice_data();
    void troubleshootingAdvice();
    // The one slot without a table; it loops over the error codes itself.
    void adviceIsForThisMachine();
    void traffic_data();
    void traffic();
    void accountEndings_data();
    void accountEndings();
};

// The expected line is prefix, code, one space, text. The codes fall into two groups: 691, 930,
// 619, 800, 633 and 756 expect a specific text, while 602, 678, 720 and 1000 expect the general
// "replace the line" text.
void TestConnectionTexts::dialError_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    QTest::newRow("691 English: nothing between prefix and code")
        << kEnglish << 691 << "Error:691 Username or password cannot be verified";
    QTest::newRow("930") << kSimplifiedChinese << 930 << "错误：930 服务器无法进行身份验证";
    QTest::newRow("619") << kSimplifiedChinese << 619
                         << "错误：619 可能您的网络有限制或此线路存在故障";
    QTest::newRow("800") << kEnglish << 800
                         << "Error:800 May your network to limit or the line fault";
    QTest::newRow("633 English")
        << kEnglish << 633
        << "Error:633 System fault, please open the client or restart the computer";
    QTest::newRow("756") << kSimplifiedChinese << 756
                         << "错误：756 系统故障，请重新打开客户端或重新启动电脑";
    QTest::newRow("602: the other codes")
        << kSimplifiedChinese << 602 << "错误：602 无法连接，请更换线路";
    QTest::newRow("1000") << kEnglish << 1000
                          << "Error:1000 Unable to connect, please replace the line";
    QTest::newRow("678 has no text of its own")
        << kEnglish << 678 << "Error:678 Unable to connect, please replace the line";
    // The expectation is put together from parts: prefix and text are converted separately, and
    // the code with its trailing space is added as it is.
    QTest::newRow("Traditional: prefix and text converted")
        << kTraditionalChinese << 720
        << ToTraditional(QStringLiteral("错误：")) + QStringLiteral("720 ") +
               ToTraditional(QStringLiteral("无法连接，请更换线路"));
}

void TestConnectionTexts::dialError()
{
    QFETCH(int, language);
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(DialErrorStatus(language, code), text);
}

// Each row lists the complete advice, so a missing, additional or reordered step fails. An error
// that names its cause expects two steps, the remedy and the log; an error that names none expects
// six.
void TestConnectionTexts::troubleshootingAdvice_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("error");
    QTest::addColumn<DeviceKind>("device");
    QTest::addColumn<QStringList>("lines");

    // Shared by two rows with different devices: when the service cannot be reached, the text does
    // not depend on PPTP or L2TP.
    const QString serviceAbsent =
        QStringLiteral("网络服务lumvexd没有响应：它未安装或没有运行。请安装附带它的lumvex软件包，"
                       "或用 systemctl status lumvexd 查看它停止的原因");
    QTest::newRow("service unreachable: that advice only")
        << kSimplifiedChinese << platform::kDialErrorServiceUnavailable << DeviceKind::Pptp
        << Numbered(kLeadSimplified, {serviceAbsent, kLogSimplified});
    QTest::newRow("service unreachable, Traditional")
        << kTraditionalChinese << platform::kDialErrorServiceUnavailable << DeviceKind::L2tp
        << Traditional(Numbered(kLeadSimplified, {serviceAbsent, kLogSimplified}));
    QTest::newRow("service refuses the user (polkit)")
        << kEnglish << platform::kDialErrorNotAllowed << DeviceKind::L2tp
        << Numbered(kLeadEnglish,
                    {"The network service does not allow this user to connect (polkit allows the "
                     "user of the computer's active local session): connect from that session, "
                     "or ask the administrator to allow the action net.lumvex.network.dial",
                     kLogEnglish});
    QTest::newRow("service without rights")
        << kSimplifiedChinese << platform::kDialErrorNoPrivilege << DeviceKind::Pptp
        << Numbered(kLeadSimplified, {"网络服务没有拨号的权限：它须以root身份运行，即由系统启动"
                                      "（systemctl restart lumvexd）",
                                      kLogSimplified});
    // This error is about pppd itself. The two rows after it use kDialErrorDeviceTypeMissing,
    // where the device decides which program is named: pptp for Pptp, xl2tpd for L2tp.
    QTest::newRow("pppd missing")
        << kEnglish << platform::kDialErrorDeviceMissing << DeviceKind::L2tp
        << Numbered(kLeadEnglish, {"The PPP program pppd is not installed: install the package ppp "
                                   "(apt install ppp)",
                                   kLogEnglish});
    QTest::newRow("pptp missing, mode one")
        << kSimplifiedChinese << platform::kDialErrorDeviceTypeMissing << DeviceKind::Pptp
        << Numbered(kLeadSimplified,
                    {"未安装PPTP程序pptp：请安装pptp-linux软件包（apt install pptp-linux）",
                     kLogSimplified});
    QTest::newRow("xl2tpd missing, mode two")
        << kEnglish << platform::kDialErrorDeviceTypeMissing << DeviceKind::L2tp
        << Numbered(kLeadEnglish,
                    {"The L2TP program xl2tpd is not installed: install the package xl2tpd "
                     "(apt install xl2tpd)",
                     kLogEnglish});
    // Steps 1 and 2 of the general checks. They are joined to the other four before numbering, so
    // the pppd check that follows becomes step 3 and the log step 5.
    const QStringList checksSimplified{
        "确认网络服务lumvexd已安装并正在运行：systemctl status lumvexd",
        "确认网络服务允许当前用户连接：polkit允许本机当前活动会话的用户，否则请联系管理员"};
    QTest::newRow("no cause named, mode one: the checks for PPTP")
        << kSimplifiedChinese << platform::kDialErrorCannotWriteEntry << DeviceKind::Pptp
        << Numbered(kLeadSimplified,
                    checksSimplified +
                        QStringList{"确认已安装pppd和pptp（ppp和pptp-linux软件包）",
                                    "确认防火墙或路由器没有阻挡服务器：模式一（PPTP）需要TCP端口"
                                    "1723和GRE协议（IP协议47）",
                                    kLogSimplified, "关闭客户端后重新打开"});
    // Compared with the PPTP row, only steps 3 and 4 change in substance: xl2tpd instead of pptp,
    // and UDP port 1701 instead of TCP port 1723 with GRE.
    QTest::newRow("no cause named, mode two: the checks for L2TP")
        << kEnglish << platform::kDialErrorAlreadyDialling << DeviceKind::L2tp
        << Numbered(kLeadEnglish,
                    {"Check that the network service lumvexd is installed and runs: "
                     "systemctl status lumvexd",
                     "Check that the network service allows this user: polkit allows the user "
                     "of the computer's active local session; otherwise ask the administrator",
                     "Check that pppd and xl2tpd are installed (packages ppp and xl2tpd)",
                     "Check that no firewall or router blocks the server: mode two (L2TP) needs "
                     "UDP port 1701",
                     kLogEnglish, "Close the client and open it again"});
}

void TestConnectionTexts::troubleshootingAdvice()
{
    QFETCH(int, language);
    QFETCH(int, error);
    QFETCH(DeviceKind, device);
    QFETCH(QStringList, lines);
    // The advice comes back in English and Simplified together; the language is chosen only by
    // Localize. Splitting keeps empty parts, so a stray paragraph break at the end would add an
    // entry and fail the comparison.
    const MessageText advice = TroubleshootingAdvice(error, device);
    QCOMPARE(Localize(language, advice.english, advice.simplified).split(kParagraph), lines);
}

// Whatever the error and device: the first line as it has always read, no Windows
// instructions, no restart, and nothing of mode two (L2TP) in the advice for a PPTP dial.
void TestConnectionTexts::adviceIsForThisMachine()
{
    // Matched as substrings, ignoring case. Longer phrases are used where a single word would be
    // too broad: "systemctl restart lumvexd" and "请联系管理员" are proper advice and must pass.
    const QStringList foreign{"windows",
                              "Telephony",
                              "RTbackup",
                              "360",
                              "run as Administrator",
                              "管理员身份",
                              "reboot",
                              "restart your computer",
                              "重新启动电脑",
                              "控制面板"};
    // Both ends are included, so kFirstDialError and kLastDialError have to stay the outermost
    // codes for the loop to reach them all.
    for (int error = platform::kFirstDialError; error <= platform::kLastDialError; ++error) {
        for (const DeviceKind device : {DeviceKind::Pptp, DeviceKind::L2tp}) {
            const MessageText advice = TroubleshootingAdvice(error, device);
            for (const int language : {kSimplifiedChinese, kEnglish, kTraditionalChinese}) {
                // The loop has no row names, so this label tells which combination failed.
                const QString where = QStringLiteral("error %1, device %2, language %3")
                                          .arg(error)
                                          .arg(int(device))
                                          .arg(language);
                const QStringList lines =
                    Localize(language, advice.english, advice.simplified).split(kParagraph);
                // The shortest advice has three entries: the lead, one remedy and the log step.
                QVERIFY2(lines.size() >= 3, qPrintable(where));
                QCOMPARE(lines.first(), Localize(language, kLeadEnglish, kLeadSimplified));
                // Starts at 1 to skip the lead. Entry i must begin with its own number, so a gap,
                // a repeat or a wrong order in the numbering fails.
                for (qsizetype i = 1; i < lines.size(); ++i)
                    QVERIFY2(lines.at(i).startsWith(QString::number(i) + QStringLiteral("、")),
                             qPrintable(where));
                const QString log = Localize(language, kLogEnglish, kLogSimplified);
                // filter() keeps the entries that contain the log step's text; exactly one means
                // the step is neither missing nor given twice.
                QCOMPARE(lines.filter(log).size(), 1);
                for (const QString& word : foreign)
                    QVERIFY2(!lines.join(u' ').contains(word, Qt::CaseInsensitive),
                             qPrintable(where + QStringLiteral(": ") + word));
                if (device == DeviceKind::Pptp) {
                    // The list mixes Chinese and English words because the same check runs for
                    // each language.
                    for (const char* word : {"模式二", "L2TP", "xl2tpd", "mode two"})
                        QVERIFY2(
                            !lines.join(u' ').contains(QString::fromUtf8(word),
                                                       Qt::CaseInsensitive),
                            qPrintable(where + QStringLiteral(": ") + QString::fromUtf8(word)));
                }
            }
        }
    }
}

// The rows fix three rules: bytes become KB by dividing by 1000 and rounding to the nearest,
// milliseconds are cut to whole seconds, and the hours start again at 00 after 23.
void TestConnectionTexts::traffic_data()
{
    QTest::addColumn<int>("language");
    // A cell must have exactly its column's type, which is why the rows write 400u and qint64(0)
    // instead of plain numbers.
    QTest::addColumn<quint32>("sent");
    QTest::addColumn<quint32>("received");
    QTest::addColumn<qint64>("onlineMs");
    QTest::addColumn<QString>("text");

    // Being qint64, it makes sums such as 11 * hour + 59 * 60000 + 59000 qint64 too, as the column
    // requires.
    constexpr qint64 hour = 3600 * 1000;
    QTest::newRow("400 bytes: 0KB; 999: 1KB")
        << kEnglish << 400u << 999u << qint64(0) << "Data:0KB/1KB  Time:00:00:00";
    // 61999 ms is 61 whole seconds, shown as 00:01:01; rounding would give 00:01:02.
    QTest::newRow("1499: 1KB; 1501: 2KB")
        << kEnglish << 1499u << 1501u << qint64(61999) << "Data:1KB/2KB  Time:00:01:01";
    // 4294967295 is the largest quint32 and gives 4294967 KB; 1234567 bytes are 1234.567 KB and
    // round up to 1235.
    QTest::newRow("no separators")
        << kSimplifiedChinese << 4294967295u << 1234567u << 11 * hour + 59 * 60000 + 59000
        << "已加速:4294967KB/1235KB  在线时间:11:59:59";
    QTest::newRow("24 hours: back to 00")
        << kEnglish << 0u << 0u << 24 * hour << "Data:0KB/0KB  Time:00:00:00";
    // 25 hours and 2 seconds: the full day is dropped and 01:00:02 remains.
    QTest::newRow("25 hours: 01") << kEnglish << 0u << 0u << 25 * hour + 2000
                                  << "Data:0KB/0KB  Time:01:00:02";
    QTest::newRow("Traditional") << kTraditionalChinese << 2000u << 3000u << qint64(5000)
                                 << ToTraditional(QStringLiteral("已加速:")) + "2KB/3KB" +
                                        ToTraditional(QStringLiteral("  在线时间:")) + "00:00:05";
}

void TestConnectionTexts::traffic()
{
    QFETCH(int, language);
    QFETCH(quint32, sent);
    QFETCH(quint32, received);
    QFETCH(qint64, onlineMs);
    QFETCH(QString, text);
    QCOMPARE(TrafficText(language, sent, received, onlineMs), text);
}

// The ending column is an index into the message array in accountEndings(), so its numbers and
// that array's order must change together.
void TestConnectionTexts::accountEndings_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("ending"); // 0 over limit, 1 expired, 2 used up
    QTest::addColumn<QString>("text");

    QTest::newRow("over limit, English")
        << kEnglish << 0
        << "Your account has been beyond the online computer connection number, please check "
           "the previous connection is disconnected";
    // This wording has "已经已过期" where the source of the Traditional text has "已过期", so converting
    // the one does not give the other.
    QTest::newRow("expired, Simplified")
        << kSimplifiedChinese << 1 << "您的帐户已经已过期，请充值后再试";
    // Traditional is converted from a source of its own for two of the three.
    QTest::newRow("expired, Traditional")
        << kTraditionalChinese << 1
        << ToTraditional(QStringLiteral("您的帐户已过期，请充值后再试"));
    QTest::newRow("used up, Traditional")
        << kTraditionalChinese << 2
        << ToTraditional(QStringLiteral("您的帐户使用时间已用完，请充值后再试"));
    // The ending without a separate source: the Traditional text is the conversion of the ordinary
    // Simplified message.
    QTest::newRow("over limit, Traditional")
        << kTraditionalChinese << 0
        << ToTraditional(
               QStringLiteral("您的帐户已经超出在线电脑连接数，请检查以前的连接是否断开"));
}

void TestConnectionTexts::accountEndings()
{
    QFETCH(int, language);
    QFETCH(int, ending);
    QFETCH(QString, text);
    // The order follows the numbering of the ending column: 0 over limit, 1 expired, 2 used up. A
    // new row must stay within 0 to 2.
    const AccountEndingMessage* messages[] = {&kOverLimitMessage, &kExpiredMessage,
                                              &kUsedUpMessage};
    QCOMPARE(LocalizeEnding(language, *messages[ending]), text);
}

// Only text functions are called, so an application object without a GUI is enough and the test
// needs no display. The class is defined in this .cpp, hence the moc include after it.
QTEST_GUILESS_MAIN(TestConnectionTexts)
#include "test_connectiontexts.moc"
