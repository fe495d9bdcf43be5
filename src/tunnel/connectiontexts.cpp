#include "tunnel/connectiontexts.h"

#include "common/language.h"
#include "platform/dialerrors.h"

namespace lumvex {

namespace connectiontext {

namespace {

// Lines of a multi-line message: an empty line between two.
const QString kParagraph = QStringLiteral("\r\n\r\n");

MessageText Paragraphs(const QList<MessageText>& lines)
{
    QStringList english;
    QStringList simplified;
    for (const MessageText& line : lines) {
        english.append(line.english);
        simplified.append(line.simplified);
    }
    return {english.join(kParagraph), simplified.join(kParagraph)};
}

} // namespace

const MessageText kClearingBrowser{QStringLiteral("cleaning browser cache and cookies"),
                                   QStringLiteral("正在清理缓存和cookies")};
const QString kAccountExpired = QStringLiteral("你的账户已过期，请充值后重新登录连接");
const MessageText kEntryMissing{QStringLiteral("Error occurred, please close the program to run"),
                                QStringLiteral("发生错误，请关闭程序再重新运行")};
const MessageText kConnectingPanel{QStringLiteral("Connecting...."),
                                   QStringLiteral("正在建立连接")};
const MessageText kConnectingStatus{QStringLiteral("Connecting..."),
                                    QStringLiteral("正在建立连接")};
const MessageText kLinePrefix{QStringLiteral("Line:"), QStringLiteral("连接线路：")};
const MessageText kL2tpUnsupported{
    QStringLiteral("System error, does not support L2TP, will be linked with Mode 1"),
    QStringLiteral("系统出错，不支持L2TP，将以模式一连接")};
const MessageText kL2tpFirstUse = Paragraphs({
    {QStringLiteral("1、Setting L2TP parameters, please wait for 10 seconds"),
     QStringLiteral(
         "1、此台电脑是第一次使用模式二，点击确定后将自动进行必要的参数设置，请稍等10秒左右")},
    {QStringLiteral("2、This is done once for this computer: the kernel's L2TP support is loaded "
                    "and the network service's working folder is made. No restart is needed."),
     QStringLiteral("2、每台电脑只需设置一次：加载系统内核的L2TP支持并创建网络服务的工作目录，"
                    "无需重新启动电脑")},
});
const MessageText kL2tpPreparing{
    QStringLiteral("Setting L2TP parameters, please wait for 10 seconds..."),
    QStringLiteral("正在进行L2TP设置，请稍等10秒左右......")};
const MessageText kPoorNetwork{
    QStringLiteral("network quality is poor, please try connecting again or try again later"),
    QStringLiteral("服务器繁忙或此时网络质量差，请更换线路或稍后再试")};
const MessageText kLineQueryFailed{
    QStringLiteral("Unable to query the server line information, please try connecting again "
                   "or try again later."),
    QStringLiteral("无法向服务器查询线路信息，请重新尝试连接或稍后再试.")};
const MessageText kDialNotStartedPrefix{QStringLiteral("Error cole:"), QStringLiteral("错误代码")};

// The status and panel texts share their English but not their Chinese, so merging the two
// constants would change what Chinese users read.
const MessageText kConnectedStatus{QStringLiteral("Connected"), QStringLiteral("连接成功")};
const MessageText kConnectedPanel{QStringLiteral("Connected"), QStringLiteral("服务器连接成功")};
const MessageText kDialErrorPrefix{QStringLiteral("Error:"), QStringLiteral("错误：")};
const MessageText kDialTimedOut{
    QStringLiteral("Unable to connect, please replace the other line retry"),
    QStringLiteral("不能连接，请更换其它线路再试")};
const MessageText kNoticeUserPrefix{QStringLiteral("UserName:"), QStringLiteral("用户名:")};

const MessageText kDisconnecting{QStringLiteral("disconnecting...."), QStringLiteral("正在断开")};
const MessageText kDisconnectedPanel{QStringLiteral("Disconnected"), QStringLiteral("连接已断开")};
const MessageText kDisconnectedStatus{QStringLiteral("Disconected"),
                                      QStringLiteral("连接已经断开")};

// Same English as kDisconnectedPanel and kDroppedStatus, but each has its own Chinese wording, so
// the three cannot replace one another.
const MessageText kEndedStatus{QStringLiteral("Disconnected"), QStringLiteral("已经断开")};

const MessageText kDroppedStatus{QStringLiteral("Disconnected"), QStringLiteral("已断开连接")};
const MessageText kDroppedBalloonTitle{QStringLiteral("Status Info"), QStringLiteral("断开提示")};
const MessageText kDroppedBalloonText{QStringLiteral("vpn is disconnected"),
                                      QStringLiteral("已经断开连接")};

const MessageText kReadyForNextLine{QStringLiteral("ready to connect next line..."),
                                    QStringLiteral("正在准备连接下一条线路")};
const MessageText kChangingTooOften{
    QStringLiteral("You replace the IP too much, do not tired, please wait a moment"),
    QStringLiteral("你更换IP太频繁了，别累坏了，请稍等一下即可")};

} // namespace connectiontext

namespace {

// The troubleshooting advice: its first line, and one step per cause or check.
const MessageText kAdviceLead{
    QStringLiteral("Unable to establish a connection, please try one or more of the following "
                   "operation:"),
    QStringLiteral("无法建立连接，请您尝试以下其中一种或多种操作:")};

const MessageText kServiceAbsent{
    QStringLiteral("The network service lumvexd does not answer: it is not installed or does not "
                   "run. Install the lumvex package, which brings it, or see why it stopped: "
                   "systemctl status lumvexd"),
    QStringLiteral("网络服务lumvexd没有响应：它未安装或没有运行。请安装附带它的lumvex软件包，"
                   "或用 systemctl status lumvexd 查看它停止的原因")};
const MessageText kServiceRefuses{
    QStringLiteral("The network service does not allow this user to connect (polkit allows the "
                   "user of the computer's active local session): connect from that session, or "
                   "ask the administrator to allow the action net.lumvex.network.dial"),
    QStringLiteral("网络服务不允许当前用户连接（polkit只允许本机当前活动会话的用户）：请在该会话中"
                   "连接，或请管理员允许 net.lumvex.network.dial 操作")};
const MessageText kServiceUnprivileged{
    QStringLiteral("The network service lacks the rights to dial: it must run as root, as the "
                   "system starts it (systemctl restart lumvexd)"),
    QStringLiteral("网络服务没有拨号的权限：它须以root身份运行，即由系统启动"
                   "（systemctl restart lumvexd）")};
const MessageText kPppdMissing{
    QStringLiteral("The PPP program pppd is not installed: install the package ppp "
                   "(apt install ppp)"),
    QStringLiteral("未安装PPP程序pppd：请安装ppp软件包（apt install ppp）")};
const MessageText kPptpMissing{
    QStringLiteral("The PPTP program pptp is not installed: install the package pptp-linux "
                   "(apt install pptp-linux)"),
    QStringLiteral("未安装PPTP程序pptp：请安装pptp-linux软件包（apt install pptp-linux）")};
const MessageText kXl2tpdMissing{
    QStringLiteral("The L2TP program xl2tpd is not installed: install the package xl2tpd "
                   "(apt install xl2tpd)"),
    QStringLiteral("未安装L2TP程序xl2tpd：请安装xl2tpd软件包（apt install xl2tpd）")};

const MessageText kCheckService{
    QStringLiteral("Check that the network service lumvexd is installed and runs: "
                   "systemctl status lumvexd"),
    QStringLiteral("确认网络服务lumvexd已安装并正在运行：systemctl status lumvexd")};
const MessageText kCheckAllowed{
    QStringLiteral("Check that the network service allows this user: polkit allows the user of "
                   "the computer's active local session; otherwise ask the administrator"),
    QStringLiteral("确认网络服务允许当前用户连接：polkit允许本机当前活动会话的用户，"
                   "否则请联系管理员")};
const MessageText kCheckPptpPrograms{
    QStringLiteral("Check that pppd and pptp are installed (packages ppp and pptp-linux)"),
    QStringLiteral("确认已安装pppd和pptp（ppp和pptp-linux软件包）")};
const MessageText kCheckL2tpPrograms{
    QStringLiteral("Check that pppd and xl2tpd are installed (packages ppp and xl2tpd)"),
    QStringLiteral("确认已安装pppd和xl2tpd（ppp和xl2tpd软件包）")};
const MessageText kCheckPptpPorts{
    QStringLiteral("Check that no firewall or router blocks the server: mode one (PPTP) needs "
                   "TCP port 1723 and the GRE protocol (IP protocol 47)"),
    QStringLiteral("确认防火墙或路由器没有阻挡服务器：模式一（PPTP）需要TCP端口1723和GRE协议"
                   "（IP协议47）")};
const MessageText kCheckL2tpPorts{
    QStringLiteral("Check that no firewall or router blocks the server: mode two (L2TP) needs "
                   "UDP port 1701"),
    QStringLiteral("确认防火墙或路由器没有阻挡服务器：模式二（L2TP）需要UDP端口1701")};
const MessageText kOpenLog{
    QStringLiteral("Open the connection log (menu \"Connection log\") to see what the dial "
                   "programs reported"),
    QStringLiteral("打开菜单“连接日志”，查看拨号程序报告的详细情况")};
const MessageText kReopen{QStringLiteral("Close the client and open it again"),
                          QStringLiteral("关闭客户端后重新打开")};

// The steps for an error that names its cause; empty for one that does not.
QList<MessageText> CauseSteps(int error, platform::DeviceKind device)
{
    switch (error) {
    case platform::kDialErrorServiceUnavailable:
        return {kServiceAbsent};
    case platform::kDialErrorNotAllowed:
        return {kServiceRefuses};
    case platform::kDialErrorNoPrivilege:
        return {kServiceUnprivileged};
    case platform::kDialErrorDeviceMissing:
        return {kPppdMissing};
    case platform::kDialErrorDeviceTypeMissing:
        return {device == platform::DeviceKind::Pptp ? kPptpMissing : kXl2tpdMissing};
    default:
        return {};
    }
}

} // namespace

MessageText TroubleshootingAdvice(int error, platform::DeviceKind device)
{
    const bool pptp = device == platform::DeviceKind::Pptp;
    QList<MessageText> steps = CauseSteps(error, device);
    const bool causeKnown = !steps.isEmpty();
    if (!causeKnown)
        steps = {kCheckService, kCheckAllowed, pptp ? kCheckPptpPrograms : kCheckL2tpPrograms,
                 pptp ? kCheckPptpPorts : kCheckL2tpPorts};
    steps.append(kOpenLog);
    if (!causeKnown)
        steps.append(kReopen);
    QList<MessageText> lines{kAdviceLead};
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QString number = QString::number(i + 1) + QStringLiteral("、");
        lines.append({number + steps.at(i).english, number + steps.at(i).simplified});
    }
    return connectiontext::Paragraphs(lines);
}

bool IsSetupCause(int error)
{
    return !CauseSteps(error, platform::DeviceKind::Pptp).isEmpty();
}

namespace {

// Unpacks a pair in the order Localize takes it, English first. Both texts are strings, so
// swapping them would still compile.
QString L(int languageCode, const MessageText& text)
{
    return Localize(languageCode, text.english, text.simplified);
}

constexpr quint64 kBytesPerKilobyte = 1000;
// Typed as 64-bit so that the arithmetic in OnlineTimeText stays in 64 bits; a day comes to
// 86,400,000 ms.
constexpr qint64 kMsPerSecond = 1000;
constexpr qint64 kSecondsPerMinute = 60;
constexpr qint64 kSecondsPerHour = 3600;
constexpr qint64 kMsPerDay = 24 * kSecondsPerHour * kMsPerSecond;

} // namespace

// Returns a new pair by value, so the caller owns it and can localise it in the same expression.
// Codes that share a text are stacked as neighbouring cases.
MessageText DialErrorMessage(int code)
{
    switch (code) {
    case 930:
        return {QStringLiteral("cannot be authenticated"),
                QStringLiteral("服务器无法进行身份验证")};
    case 691:
        return {QStringLiteral("Username or password cannot be verified"),
                QStringLiteral("用户名和密码无法验证")};
    case 619:
    case 800:
        return {QStringLiteral("May your network to limit or the line fault"),
                QStringLiteral("可能您的网络有限制或此线路存在故障")};
    case 756:
    case 633:
        return {QStringLiteral("System fault, please open the client or restart the computer"),
                QStringLiteral("系统故障，请重新打开客户端或重新启动电脑")};
    // The range is not checked: a number without a case of its own, zero and negatives included,
    // ends here, so the text is never empty.
    default:
        return {QStringLiteral("Unable to connect, please replace the line"),
                QStringLiteral("无法连接，请更换线路")};
    }
}

QString DialErrorStatus(int languageCode, int code)
{
    // In English, code 691 gives "Error:691 Username or password cannot be verified".
    return L(languageCode, connectiontext::kDialErrorPrefix) + QString::number(code) +
           QLatin1Char(' ') + L(languageCode, DialErrorMessage(code));
}

QString DialNotStartedStatus(int languageCode, int code, const QString& errorText)
{
    // An empty errorText leaves the line ending in the hyphen, so code 5 ends as "5-".
    return L(languageCode, connectiontext::kDialNotStartedPrefix) + QString::number(code) +
           QLatin1Char('-') + errorText;
}

QString LineStatus(int languageCode, const QString& lineName)
{
    return L(languageCode, connectiontext::kLinePrefix) + lineName;
}

QString ConnectedNotice(int languageCode, const QString& userName, const QString& summary)
{
    // Only Traditional Chinese converts the summary; in other languages it appears as passed in.
    // The user name is left out of the conversion, which could change Chinese characters in it.
    const QString shownSummary =
        languageCode == kTraditionalChinese ? ToTraditional(summary) : summary;
    return L(languageCode, connectiontext::kNoticeUserPrefix) + userName + QLatin1Char('\n') +
           shownSummary;
}

// Filled by position: English, Simplified, then the Traditional source. The two Chinese texts are
// equal here, yet both are needed, because LocalizeEnding has no fallback from one to the other.
const AccountEndingMessage kOverLimitMessage{
    QStringLiteral("Your account has been beyond the online computer connection number, please "
                   "check the previous connection is disconnected"),
    QStringLiteral("您的帐户已经超出在线电脑连接数，请检查以前的连接是否断开"),
    QStringLiteral("您的帐户已经超出在线电脑连接数，请检查以前的连接是否断开")};
const AccountEndingMessage kExpiredMessage{
    QStringLiteral("This account has expired, please recharge in time to use"),
    QStringLiteral("您的帐户已经已过期，请充值后再试"),
    QStringLiteral("您的帐户已过期，请充值后再试")};
const AccountEndingMessage kUsedUpMessage{
    QStringLiteral("This account use time have used, please recharge in time to use"),
    QStringLiteral("您的帐户使用时间已用过，请充值后再试"),
    QStringLiteral("您的帐户使用时间已用完，请充值后再试")};

QString LocalizeEnding(int languageCode, const AccountEndingMessage& message)
{
    if (languageCode == kEnglish)
        return message.english;
    // The conversion starts from traditionalSource, so a change to the Simplified text alone does
    // not reach Traditional users.
    if (languageCode == kTraditionalChinese)
        return ToTraditional(message.traditionalSource);
    // A language code that is neither English nor Traditional ends up with Simplified.
    return message.simplified;
}

quint64 Kilobytes(quint32 bytes)
{
    // Adding half a kilobyte before the division rounds to nearest: 499 gives 0, 500 gives 1 and
    // 1499 gives 1. The sum is formed in 64 bits, so the largest quint32 does not wrap and gives
    // 4294967.
    return (quint64(bytes) + kBytesPerKilobyte / 2) / kBytesPerKilobyte;
}

QString OnlineTimeText(qint64 ms)
{
    // In C++ the remainder of a negative number is negative or zero, so a day is added and the
    // remainder taken again to land in 0 to 86,399,999. For example, -1000 ms becomes 86,399,000
    // and shows as 23:59:59.
    const qint64 ofDay = ((ms % kMsPerDay) + kMsPerDay) % kMsPerDay;
    const qint64 seconds = ofDay / kMsPerSecond;
    // Each field is padded to two digits. 90,061,000 ms leaves 3661 seconds after the whole day is
    // dropped, which gives 01:01:01.
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / kSecondsPerHour, 2, 10, QLatin1Char('0'))
        .arg(seconds % kSecondsPerHour / kSecondsPerMinute, 2, 10, QLatin1Char('0'))
        .arg(seconds % kSecondsPerMinute, 2, 10, QLatin1Char('0'));
}

QString TrafficText(int languageCode, quint32 sentBytes, quint32 receivedBytes, qint64 onlineMs)
{
    // Only the two labels depend on the language, and the spaces that set off the time belong to
    // its label. With 1500 bytes sent, 2499 received and 61,000 ms, the English line is
    // "Data:2KB/2KB  Time:00:01:01".
    return Localize(languageCode, QStringLiteral("Data:"), QStringLiteral("已加速:")) +
           QString::number(Kilobytes(sentBytes)) + QStringLiteral("KB/") +
           QString::number(Kilobytes(receivedBytes)) + QStringLiteral("KB") +
           Localize(languageCode, QStringLiteral("  Time:"), QStringLiteral("  在线时间:")) +
           OnlineTimeText(onlineMs);
}

} // namespace lumvex
