/*
 * Checks three rules that work on plain values: how a measured time becomes a line of text,
 * whether a selector text is only the prompt to choose a server, and which row of a list of delays
 * is the fastest. Each rule has a table of cases and a slot that runs once per case and makes a
 * single comparison. The cases share no state, so they can be added or reordered freely, and no
 * application object is created.
 */
#include "latency/latencyrules.h"

#include <QTest>

using namespace lumvex;

class TestLatencyRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void singleTestLine_data();
    void singleTestLine();
    void selectorPlaceholder_data();
    void selectorPlaceholder();
    void fastestMeasuredRow_data();
    void fastestMeasuredRow();
};

void TestLatencyRules::singleTestLine_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("t");
    QTest::addColumn<QString>("line");
    const QString name = QStringLiteral("香港01");
    QTest::newRow("0 ms") << name << qint64(0) << QStringLiteral("香港01:  time<1 ms");
    QTest::newRow("1 ms") << name << qint64(1) << QStringLiteral("香港01:  time=1 ms");
    QTest::newRow("999 ms") << name << qint64(999) << QStringLiteral("香港01:  time=999 ms");
    QTest::newRow("1000 ms") << name << qint64(1000) << QStringLiteral("Request timed out.");
    QTest::newRow("time-out waited longer")
        << name << qint64(1016) << QStringLiteral("Request timed out.");
    QTest::newRow("empty name") << QString() << qint64(35) << QStringLiteral(":  time=35 ms");
    // Guards against filling in the name and then the time with chained arg() calls: the second
    // call would replace the marker inside the name and give "a7b".
    QTest::newRow("name with a format marker")
        << QStringLiteral("a%1b") << qint64(7) << QStringLiteral("a%1b:  time=7 ms");
}

void TestLatencyRules::singleTestLine()
{
    QFETCH(QString, name);
    QFETCH(qint64, t);
    QFETCH(QString, line);
    QCOMPARE(SingleTestLine(name, t), line);
}

void TestLatencyRules::selectorPlaceholder_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("placeholder");
    QTest::newRow("placeholder") << QStringLiteral("选择服务器") << true;
    // The prompt is recognised anywhere in the text, so an equality test would fail here.
    QTest::newRow("inside a longer text") << QStringLiteral("--请选择服务器--") << true;
    QTest::newRow("ordinary line") << QStringLiteral("香港01") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestLatencyRules::selectorPlaceholder()
{
    QFETCH(QString, text);
    QFETCH(bool, placeholder);
    QCOMPARE(IsSelectorPlaceholder(text), placeholder);
}

void TestLatencyRules::fastestMeasuredRow_data()
{
    QTest::addColumn<QStringList>("delays");
    QTest::addColumn<int>("fastest"); // -1: none
    const QString failed = FailureText(1);
    QTest::newRow("lowest wins") << QStringList{"120", "35", "80"} << 1;
    // Compared as texts, "10" would come before "9" and row 1 would win.
    QTest::newRow("numbers, not texts") << QStringList{"9", "10", "100"} << 0;
    QTest::newRow("tie: the row shown first") << QStringList{"50", "20", "20"} << 1;
    QTest::newRow("zero is measured") << QStringList{"30", "0"} << 1;
    // The result is the position in the whole list, 2, not the position among the measured rows,
    // which would be 0.
    QTest::newRow("unmeasured and failed rows skipped")
        << QStringList{"NA", failed, "240", FailureText(2)} << 2;
    QTest::newRow("none measured") << QStringList{"NA", failed, "NA"} << -1;
    QTest::newRow("no rows") << QStringList{} << -1;
}

void TestLatencyRules::fastestMeasuredRow()
{
    QFETCH(QStringList, delays);
    QFETCH(int, fastest);
    // An empty result becomes -1, which cannot be mistaken for row 0.
    QCOMPARE(FastestMeasuredRow(delays).value_or(-1), fastest);
}

QTEST_APPLESS_MAIN(TestLatencyRules)
#include "test_latencyrules.moc"
