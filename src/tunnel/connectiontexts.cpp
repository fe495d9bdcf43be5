/*
 * Holds the wording shown while a connection is set up, watched and ended, and builds the lines
 * that also carry a code, a name or a figure. The fixed texts are mostly pairs, which L passes to
 * Localize together with the caller's language code. LocalizeEnding chooses by itself, because its
 * messages carry a separate source for Traditional Chinese. kParagraph has to stay above the
 * multi-line messages: Paragraphs reads it while they are being initialised, and within one file
 * that happens from top to bottom.
 */
#include "tunnel/connectiontexts.h"

#include "common/language.h"
#include "platform/dialerrors.h"

namespace lumvex {

namespace connectiontext {

namespace {

// Lines of a multi-line message: an empty line between two.
const QString kParagraph = QStringLiteral("\r\n\r\n");

// Joins the two languages separately, so both texts have the same number of paragraphs and an
// empty string still takes up its place. The separator goes between lines and not after the last
// one; an empty list gives two empty strings.
MessageText Paragraphs(std::initializer_list<MessageText> lines)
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

// The extern declarations in the header give these constants external linkage. A const at
// namespace scope is otherwise local to its file, so a new text needs its declaration there before
// other files can link to it.
const MessageText kClearingBrowser{QStringLiteral("cleaning IE cache and cookies"),
                                   QStringLiteral("正在清理缓存和cookies")};
// A plain string and not a pair, so it cannot go through L.
const QString kAccountExpired = QStringLiteral("你的账户已过期，请充值后重新登录连接");
const MessageText kEntryMissing{QStringLiteral("Error occurred, please close the program to run"),
                                QStringLiteral("发生错误，请关闭程序再重新运行")};
const MessageText kConnectingPanel{QStringLiteral("Connecting...."),
                                   QStringLiteral("正在建立连接")};
// Kept apart from the panel text because the English differs: three dots here, four there.
const MessageText kConnectingStatus{QStringLiteral("Connecting..."),
                                    QStringLiteral("正在建立连接")};
// LineStatus puts the name directly after this text, so any gap between them would have to be part
// of the prefix.
const MessageText kLinePrefix{QStringLiteral("Line:"), QStringLiteral("连接线路：")};
const MessageText kL2tpUnsupported{
    QStringLiteral("System error, does not support L2TP, will be linked with Mode 1"),
    QStringLiteral("系统出错，不支持L2TP，将以模式一连接")};
// Built by a function call at start-up. The order of such initialisation across source files is
// not fixed, so a static object elsewhere must not read this text in its own constructor.
const MessageText kL2tpFirstUse = Paragraphs({
    {QStringLiteral("1、Setting L2TP parameters, please wait for 10 seconds"),
     QStringLiteral(
         "1、此台电脑是第一次使用模式二，点击确定后将自动进行必要的参数设置，请稍等10秒左右")},
    {QStringLiteral("2、If there is a special problem, please restart your computer"),
     QStringLiteral("2、如果导致您的网络断线或无法成功连接，请重新启动电脑再试")},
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
// An introduction and six steps, joined into one text. The step numbers are typed into the
// strings, so adding or moving a step means renumbering both languages by hand.
const MessageText kTroubleshooting = Paragraphs({
    {QStringLiteral("Unable to establish a connection, please try one or more of the following "
                    "operation:"),
     QStringLiteral("无法建立连接，请您尝试以下其中一种或多种操作:")},
    {QStringLiteral("1、Your computer is the first use of L2TP protocol to login, please reboot "
                    "your computer."),
     QStringLiteral("1、您的电脑是第一次使用模式二登录，请您重新启动电脑即可")},
    {QStringLiteral("2、The windows7/8/10 system, the need to close the client, then right click "
                    "the client file select run as Administrator"),
     QStringLiteral(
         "2、windows7/8/10系统，需关闭客户端，再以右键单击客户端文件选择以管理员身份运行")},
    {QStringLiteral("3、Open computer control panel -> open administrative tools -> Open Service "
                    "-> Telephony and server is set to automatic and start"),
     QStringLiteral(
         "3、打开电脑控制面板-->打开管理工具--->打开服务--->把Telephony及server设为自动并启动")},
    {QStringLiteral("4、find out c:\\windows\\system32\\logfiles\\wmi\\RTbackup,right key and add "
                    "SYSTEM to full control,exit and relogin"),
     QStringLiteral("4、找到c:\\windows\\system32\\logfiles\\wmi\\RTbackup,右键调出他的属性再选择"
                    "\"安全\",添加SYSTEM并把它的权限中的完全控制给选上,确定后退出,重起一下即可")},
    {QStringLiteral("5、Add this program to a firewall or antivirus software (such as 360) in the "
                    "trust program"),
     QStringLiteral("5、把此程序加入防火墙或防病毒类软件(如360安全卫士)的信任程序中")},
    {QStringLiteral("6、To reopen the client software"), QStringLiteral("6、关闭客户端后重新打开")},
});
// The code follows directly in both languages; the hyphen after it comes from
// DialNotStartedStatus.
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
