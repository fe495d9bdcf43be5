// The heartbeat's reply codes, compared with the whole body.
#include "backend/connectionreports.h"

#include <QTest>

using namespace lumvex;

// Lets the enum be stored in a QVariant, which the test table's column and QFETCH rely on. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(HeartbeatVerdict)

class TestConnectionReports : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void verdict_data();
    void verdict();
};

void TestConnectionReports::verdict_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<HeartbeatVerdict>("verdict");

    const HeartbeatReplyCodes codes = HeartbeatReplyCodes::FromBuildConfig();
    QTest::newRow("over limit") << codes.overLimit << HeartbeatVerdict::OverLimit;
    QTest::newRow("expired") << codes.expired << HeartbeatVerdict::Expired;
    QTest::newRow("used up") << codes.usedUp << HeartbeatVerdict::UsedUp;
    QTest::newRow("ok") << "ok" << HeartbeatVerdict::Carry;
    QTest::newRow("empty") << "" << HeartbeatVerdict::Carry;
    // Nothing is trimmed: a code with one extra character is no longer that code, and the session
    // carries on.
    QTest::newRow("code and a line break") << codes.overLimit + "\n" << HeartbeatVerdict::Carry;
    // Tells something only while the expired code contains a lower-case letter; a code of digits
    // would equal its upper-case form and give Expired.
    QTest::newRow("code in capitals") << codes.expired.toUpper() << HeartbeatVerdict::Carry;
}

void TestConnectionReports::verdict()
{
    QFETCH(QString, body);
    QFETCH(HeartbeatVerdict, verdict);
    QCOMPARE(ClassifyHeartbeatReply(body, HeartbeatReplyCodes::FromBuildConfig()), verdict);
}

QTEST_GUILESS_MAIN(TestConnectionReports)
#include "test_connectionreports.moc"
