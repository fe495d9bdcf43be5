// The tray's state and tooltip, without widgets: which state each phase and lock give, and
// what the tooltip and the lock's texts say in the three languages.
#include "app/traystate.h"
#include "common/language.h"

#include <QTest>

using namespace lumvex;

Q_DECLARE_METATYPE(lumvex::TrayState)

class TestTrayState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void state_data();
    void state();
    void toolTip_data();
    void toolTip();
    void lockTexts_data();
    void lockTexts();
};

void TestTrayState::state_data()
{
    QTest::addColumn<ConnectionPhase>("phase");
    QTest::addColumn<bool>("lock");
    QTest::addColumn<TrayState>("expected");

    using P = ConnectionPhase;
    using S = TrayState;
    QTest::newRow("idle") << P::Idle << false << S::Disconnected;
    QTest::newRow("idle, lock holding") << P::Idle << true << S::Locked;
    QTest::newRow("preparing") << P::Preparing << false << S::Connecting;
    QTest::newRow("authorising") << P::Authorising << false << S::Connecting;
    QTest::newRow("dialling") << P::Dialling << false << S::Connecting;
    // A redial after a drop under the lock: the dial is what is going on.
    QTest::newRow("dialling, lock holding") << P::Dialling << true << S::Connecting;
    QTest::newRow("connected") << P::Connected << false << S::Connected;
    // The tunnel is up until the hang-up that follows the stop report.
    QTest::newRow("disconnecting") << P::Disconnecting << false << S::Connected;
    // The tunnel carries everything while it is up.
    QTest::newRow("connected, lock applied") << P::Connected << true << S::Connected;
}

void TestTrayState::state()
{
    QFETCH(ConnectionPhase, phase);
    QFETCH(bool, lock);
    QFETCH(TrayState, expected);
    QCOMPARE(DecideTrayState(phase, lock), expected);
}

void TestTrayState::toolTip_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<TrayState>("state");
    QTest::addColumn<QString>("publicAddress");
    QTest::addColumn<qint64>("onlineMs");
    QTest::addColumn<QString>("expected");

    const QString address = QStringLiteral("公网IP：203.0.113.9");
    const qint64 time = (3600 + 62) * 1000 + 400; // 01:01:02
    using S = TrayState;
    QTest::newRow("connected")
        << kSimplifiedChinese << S::Connected << address << time
        << "Lumvex v8.1\n连接线路：香港01\n公网IP：203.0.113.9\n在线时间：01:01:02";
    QTest::newRow("connected (English)")
        << kEnglish << S::Connected << address << time
        << "Lumvex v8.1\n连接线路：香港01\n公网IP：203.0.113.9\nOnline time: 01:01:02";
    QTest::newRow("connected (Traditional)")
        << kTraditionalChinese << S::Connected << address << time
        << "Lumvex v8.1\n连接线路：香港01\n公网IP：203.0.113.9\n" +
               ToTraditional(QStringLiteral("在线时间：")) + "01:01:02";
    QTest::newRow("connected, address and time not known yet")
        << kSimplifiedChinese << S::Connected << QString() << qint64(-1)
        << "Lumvex v8.1\n连接线路：香港01";
    QTest::newRow("connected for 25 hours: whole days dropped")
        << kSimplifiedChinese << S::Connected << QString() << qint64(25 * 3600 * 1000)
        << "Lumvex v8.1\n连接线路：香港01\n在线时间：01:00:00";
    QTest::newRow("connecting: the title")
        << kSimplifiedChinese << S::Connecting << address << time << "Lumvex v8.1";
    QTest::newRow("disconnected: the title")
        << kSimplifiedChinese << S::Disconnected << address << time << "Lumvex v8.1";
    QTest::newRow("locked: the title and the lock")
        << kSimplifiedChinese << S::Locked << QString() << qint64(-1)
        << "Lumvex "
           "v8.1\n本地网络已锁定\n未连接VPN，本机不能访问外网。解除方法：取消勾选“断网”后重新"
           "连接，或退出本程序。";
}

void TestTrayState::toolTip()
{
    QFETCH(int, language);
    QFETCH(TrayState, state);
    QFETCH(QString, publicAddress);
    QFETCH(qint64, onlineMs);
    QFETCH(QString, expected);

    TrayFacts facts;
    facts.title = QStringLiteral("Lumvex v8.1");
    facts.line = QStringLiteral("连接线路：香港01");
    facts.publicAddress = publicAddress;
    facts.onlineMs = onlineMs;
    facts.lockOptionCaption = QStringLiteral("断网");
    QCOMPARE(TrayToolTip(language, state, facts), expected);
}

void TestTrayState::lockTexts_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("advice");

    QTest::newRow("Simplified")
        << kSimplifiedChinese << QStringLiteral("断线状态时自动禁止本地网络(掉线断网)")
        << QStringLiteral("本地网络已锁定")
        << QStringLiteral("未连接VPN，本机不能访问外网。解除方法：取消勾选“断线状态时自"
                          "动禁止本地网络(掉线断网)”后重新连接，或退出本程序。");
    QTest::newRow("English")
        << kEnglish << QStringLiteral("Automatically disable local networks when disconnected")
        << QStringLiteral("Local network locked")
        << QStringLiteral("No VPN connection: this computer cannot reach the internet. To "
                          "unlock, untick \"Automatically disable local networks when "
                          "disconnected\" and connect again, or exit the program.");
    // Taiwan forms, character for character; the caption is quoted as the window shows it.
    QTest::newRow("Traditional")
        << kTraditionalChinese << QStringLiteral("斷線狀態時自動禁止本地網絡")
        << QStringLiteral("本地網絡已鎖定")
        << QStringLiteral("未連接VPN，本機不能訪問外網。解除方法：取消勾選“斷線狀態時自"
                          "動禁止本地網絡”後重新連接，或退出本程序。");
}

void TestTrayState::lockTexts()
{
    QFETCH(int, language);
    QFETCH(QString, caption);
    QFETCH(QString, heading);
    QFETCH(QString, advice);
    QCOMPARE(LockHeading(language), heading);
    QCOMPARE(LockAdvice(language, caption), advice);
}

QTEST_GUILESS_MAIN(TestTrayState)
#include "test_traystate.moc"
