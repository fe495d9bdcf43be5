// The speed test window on its own: the lines it lists and its captions.
#include "app/language.h"
#include "latency/form1.h"
#include "platform/sim/simicmpecho.h"
#include "presenterrecorder.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace lumvex;

namespace {

// Holds the window with a recorder for its message boxes and a simulated echo, so neither a user
// nor a network is needed.
struct Fixture
{
    // The callbacks read the members through `this` when they are called, and the last one only
    // counts: asking for a single test runs none.
    explicit Fixture(const QString& selector, int languageCode = kSimplifiedChinese)
        : language(languageCode), selectorText(selector),
          window(
              echo, Messages(recorder, [this] { return language; }),
              [this] { return selectorText; }, [this] { ++singleTests; })
    {
    }

    int language;
    QString selectorText;
    int singleTests = 0;
    test::PresenterRecorder recorder;
    platform::SimIcmpEcho echo;
    // Declared last: the recorder and the echo exist before the window is built, and the window is
    // destroyed before them.
    Form1 window;
};

} // namespace

class TestForm1 : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void replyLines_data();
    void replyLines();
    void captionsPerLanguage_data();
    void captionsPerLanguage();
    void retryClearsAndRunsTheTest();
};

// The times sit on the edges of the three forms of a line: 0, the last measured value 999, and
// 1000, which counts as timed out.
void TestForm1::replyLines_data()
{
    QTest::addColumn<QString>("selector");
    QTest::addColumn<qint64>("t");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("complaint");

    const QString line = QStringLiteral("香港01");
    QTest::newRow("0 ms") << line << qint64(0) << QStringLiteral("香港01:  time<1 ms") << false;
    QTest::newRow("999 ms") << line << qint64(999) << QStringLiteral("香港01:  time=999 ms")
                            << false;
    QTest::newRow("1000 ms") << line << qint64(1000) << QStringLiteral("Request timed out.")
                             << false;
    QTest::newRow("name is the text before a comma")
        << QStringLiteral("香港01,备用") << qint64(42) << QStringLiteral("香港01:  time=42 ms")
        << false;
    QTest::newRow("empty selector: message, then the line without a name")
        << QString() << qint64(42) << QStringLiteral(":  time=42 ms") << true;
}

// The same reply is given twice, so a window that overwrote its line would show a count of 1. The
// second line is the one compared.
void TestForm1::replyLines()
{
    QFETCH(QString, selector);
    QFETCH(qint64, t);
    QFETCH(QString, line);
    QFETCH(bool, complaint);

    Fixture f(selector);
    f.window.ICMPReply(t);
    f.window.ICMPReply(t);
    QCOMPARE(f.window.ListBox1->count(), 2); // appended, never replaced
    QCOMPARE(f.window.ListBox1->item(1)->text(), line);
    // The complaint comes with each reply, not once per window: two replies with an empty selector
    // make two boxes.
    QCOMPARE(f.recorder.boxes.size(), complaint ? 2 : 0);
    if (complaint)
        QCOMPARE(f.recorder.lastText(), QStringLiteral("发生错误，请关闭程序再重新运行"));
}

void TestForm1::captionsPerLanguage_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("button");
    QTest::newRow("simplified") << 1 << QStringLiteral("速度测试") << QStringLiteral("重新测试");
    QTest::newRow("english") << 2 << QStringLiteral("Test Speed") << QStringLiteral("Retry Test");
    QTest::newRow("traditional") << 3 << QStringLiteral("速度測試") << QStringLiteral("重新測試");
}

void TestForm1::captionsPerLanguage()
{
    QFETCH(int, language);
    QFETCH(QString, caption);
    QFETCH(QString, button);

    Fixture f(QStringLiteral("香港01"), language);
    QCOMPARE(f.window.Button1->text(), QStringLiteral("重新测速")); // the design caption
    // Showing the window is what puts the captions of the language in place; for English the
    // button goes from the design caption to "Retry Test".
    f.window.show();
    QCOMPARE(f.window.windowTitle(), caption);
    QCOMPARE(f.window.Button1->text(), button);
}

void TestForm1::retryClearsAndRunsTheTest()
{
    Fixture f(QStringLiteral("香港01"));
    // Puts one line in the list first, otherwise the count of 0 after the click would prove
    // nothing.
    f.window.ICMPReply(5);
    QTest::mouseClick(f.window.Button1, Qt::LeftButton);
    QCOMPARE(f.window.ListBox1->count(), 0);
    QCOMPARE(f.singleTests, 1);
}

// Widgets need a QApplication, which this macro creates and the guiless one does not.
QTEST_MAIN(TestForm1)
#include "test_form1.moc"
