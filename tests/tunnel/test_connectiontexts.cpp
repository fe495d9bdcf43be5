// What the connection writes: dial error texts and the traffic line, in the three languages.
#include "common/language.h"
#include "tunnel/connectiontexts.h"

#include <QTest>

using namespace lumvex;

// Each slot calls one text function with the values of a row and compares the whole string, so
// spacing and punctuation count. The functions get the language as an argument, and no connection
// or window is needed.
class TestConnectionTexts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dialError_data();
    void dialError();
    void traffic_data();
    void traffic();
    void accountEndings_data();
    void accountEndings();
};

void TestConnectionTexts::dialError_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    // The status is prefix, code, one space and the sentence for the code. The prefix ends in its
    // colon with no blank before the number.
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
    // 756 has the sentence that 633 has in English above, so several codes can lead to one text.
    QTest::newRow("756") << kSimplifiedChinese << 756
                         << "错误：756 系统故障，请重新打开客户端或重新启动电脑";
    // 602, 1000, 678 and 720 all end in this general sentence; the code in front of it is what
    // still tells them apart.
    QTest::newRow("602: the other codes")
        << kSimplifiedChinese << 602 << "错误：602 无法连接，请更换线路";
    QTest::newRow("1000") << kEnglish << 1000
                          << "Error:1000 Unable to connect, please replace the line";
    QTest::newRow("678 has no text of its own")
        << kEnglish << 678 << "Error:678 Unable to connect, please replace the line";
    // The expected text is converted in pieces around the number, which needs no conversion.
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

void TestConnectionTexts::traffic_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<quint32>("sent");
    QTest::addColumn<quint32>("received");
    QTest::addColumn<qint64>("onlineMs");
    QTest::addColumn<QString>("text");

    constexpr qint64 hour = 3600 * 1000;
    // Bytes are divided by 1000 and rounded to the nearest whole number, so 400 gives 0 and 999
    // gives 1. The casts and u suffixes matter: Qt Test wants the exact column type, and a plain 0
    // would be an int.
    QTest::newRow("400 bytes: 0KB; 999: 1KB")
        << kEnglish << 400u << 999u << qint64(0) << "Data:0KB/1KB  Time:00:00:00";
    // Time is cut and not rounded: 61999 ms are 61 whole seconds, shown as 00:01:01.
    QTest::newRow("1499: 1KB; 1501: 2KB")
        << kEnglish << 1499u << 1501u << qint64(61999) << "Data:1KB/2KB  Time:00:01:01";
    // The sent count is the largest a quint32 holds; 4294967295 bytes become 4294967KB without
    // overflow. 1234567 rounds up to 1235.
    QTest::newRow("no separators")
        << kSimplifiedChinese << 4294967295u << 1234567u << 11 * hour + 59 * 60000 + 59000
        << "已加速:4294967KB/1235KB  在线时间:11:59:59";
    // Whole days drop out of the clock, so 24 hours read 00:00:00 and the 25 hours and 2 s of the
    // next row read 01:00:02.
    QTest::newRow("24 hours: back to 00")
        << kEnglish << 0u << 0u << 24 * hour << "Data:0KB/0KB  Time:00:00:00";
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

void TestConnectionTexts::accountEndings_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("ending"); // 0 over limit, 1 expired, 2 used up
    QTest::addColumn<QString>("text");

    QTest::newRow("over limit, English")
        << kEnglish << 0
        << "Your account has been beyond the online computer connection number, please check "
           "the previous connection is disconnected";
    // The Simplified wording differs from the source converted for Traditional in the next row, so
    // one cannot be derived from the other.
    QTest::newRow("expired, Simplified")
        << kSimplifiedChinese << 1 << "您的帐户已经已过期，请充值后再试";
    // Traditional is converted from a source of its own for two of the three.
    QTest::newRow("expired, Traditional")
        << kTraditionalChinese << 1
        << ToTraditional(QStringLiteral("您的帐户已过期，请充值后再试"));
    QTest::newRow("used up, Traditional")
        << kTraditionalChinese << 2
        << ToTraditional(QStringLiteral("您的帐户使用时间已用完，请充值后再试"));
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
    // The order must follow the numbers of the ending column, since the row's value is used as the
    // index; a new ending needs its place here as well.
    const AccountEndingMessage* messages[] = {&kOverLimitMessage, &kExpiredMessage,
                                              &kUsedUpMessage};
    QCOMPARE(LocalizeEnding(language, *messages[ending]), text);
}

// Only strings are built here, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestConnectionTexts)
#include "test_connectiontexts.moc"
