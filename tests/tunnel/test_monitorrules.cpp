// The connection monitor's decisions: what a dial state means, the heartbeat period and
// the automatic IP change period.
#include "tunnel/monitorrules.h"

#include <QTest>

using namespace lumvex;

Q_DECLARE_METATYPE(DialProgress)

class TestMonitorRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void progress_data();
    void progress();
    void heartbeatPeriod_data();
    void heartbeatPeriod();
    void autoChangePeriod_data();
    void autoChangePeriod();
};

void TestMonitorRules::progress_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    QTest::addColumn<DialProgress>("progress");

    QTest::newRow("8192") << 8192 << "" << DialProgress::Connected;
    // The text is enough by itself: state 5 is not the connected state 8192, yet the dial counts
    // as connected.
    QTest::newRow("the connected text alone") << 5 << "Connected/Online" << DialProgress::Connected;
    // These four rows fix both edges of the failure range: 602 and 1000 fail, while their
    // neighbours 601 and 1001 still count as in progress.
    QTest::newRow("601: no status yet") << 601 << "" << DialProgress::InProgress;
    QTest::newRow("602") << 602 << "" << DialProgress::Failed;
    QTest::newRow("1000") << 1000 << "" << DialProgress::Failed;
    QTest::newRow("1001") << 1001 << "" << DialProgress::InProgress;
    // A disconnected state is not a failure to this rule, which goes on reporting progress.
    QTest::newRow("8193: disconnected") << 8193 << "Disconnected" << DialProgress::InProgress;
    QTest::newRow("progress 14") << 14 << "Dialling" << DialProgress::InProgress;
}

void TestMonitorRules::progress()
{
    QFETCH(int, state);
    QFETCH(QString, text);
    QFETCH(DialProgress, progress);
    QCOMPARE(ReadDialProgress(state, text), progress);
}

// Text that does not give a positive whole number within an int falls back to the design value, so
// the heartbeat timer never gets a zero or negative period.
void TestMonitorRules::heartbeatPeriod_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("period");

    QTest::newRow("as given") << "60000" << 60000;
    QTest::newRow("zero: the design value") << "0" << kDesignHeartbeatIntervalMs;
    QTest::newRow("negative") << "-5" << kDesignHeartbeatIntervalMs;
    // The whole text has to be a number; the leading 60 is not picked out of it.
    QTest::newRow("not a number") << "60s" << kDesignHeartbeatIntervalMs;
    QTest::newRow("empty") << "" << kDesignHeartbeatIntervalMs;
    QTest::newRow("beyond an int") << "99999999999" << kDesignHeartbeatIntervalMs;
}

void TestMonitorRules::heartbeatPeriod()
{
    QFETCH(QString, text);
    QFETCH(int, period);
    QCOMPARE(HeartbeatPeriodMs(text), period);
}

void TestMonitorRules::autoChangePeriod_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("seconds");
    QTest::addColumn<int>("period"); // -1: none

    // Ten seconds are added to the user's value: (45 + 10) * 1000 = 55000 ms.
    QTest::newRow("45 s: 55000 ms") << "2"
                                    << "45" << 55000;
    QTest::newRow("30 s") << "2"
                          << "30" << 40000;
    // 30 s is the shortest period accepted. A shorter one is not raised to 30 but turns the change
    // off.
    QTest::newRow("29 s: none") << "2"
                                << "29" << -1;
    // The seconds are valid here, so it is the mode alone that gives no period.
    QTest::newRow("off") << "1"
                         << "45" << -1;
    QTest::newRow("empty") << "2"
                           << "" << -1;
    QTest::newRow("no whole number") << "2"
                                     << "4x" << -1;
    // (2147483 + 10) * 1000 = 2147493000 is more than an int holds, so the period is capped at
    // 2147483647. Without the added ten seconds the value would still fit.
    QTest::newRow("longer than a timer takes") << "2"
                                               << "2147483" << 2147483647;
}

void TestMonitorRules::autoChangePeriod()
{
    QFETCH(QString, mode);
    QFETCH(QString, seconds);
    QFETCH(int, period);
    OptionGlobals options;
    options.AutoChangeMode = mode;
    options.AutoChangeSeconds = seconds;
    // An absent period is turned into -1, which no real period can be, so one int column covers
    // both outcomes.
    QCOMPARE(AutoChangePeriodMs(options).value_or(-1), period);
}

QTEST_GUILESS_MAIN(TestMonitorRules)
#include "test_monitorrules.moc"
