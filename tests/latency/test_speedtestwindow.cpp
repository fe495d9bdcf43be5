// The speed test window on its own: the lines it lists and its captions.
#include "common/language.h"
#include "latency/speedtestwindow.h"
#include "platform/sim/simicmpecho.h"
#include "presenterrecorder.h"

#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace lumvex;

namespace {

// The window with what it depends on. The callback given to Messages captures this fixture and
// reads language each time it is called, so the fixture has to stay where it was built.
struct Fixture
{
    explicit Fixture(int languageCode = kSimplifiedChinese)
        : language(languageCode), window(echo, Messages(recorder, [this] { return language; }))
    {
    }

    int language;
    test::PresenterRecorder recorder;
    platform::SimIcmpEcho echo;
    // Declared last because it is built from the echo and the recorder: members are constructed in
    // this order and destroyed in reverse, so both outlive the window.
    SpeedTestWindow window;
};

} // namespace

class TestSpeedTestWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void replyLines_data();
    void replyLines();
    void captionsPerLanguage_data();
    void captionsPerLanguage();
    void retryClearsAndRunsTheTest();
    void escapeClosesTheWindow();
};

void TestSpeedTestWindow::replyLines_data()
{
    QTest::addColumn<QString>("selector");
    QTest::addColumn<qint64>("t");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("complaint");

    const QString line = QStringLiteral("香港01");
    // The qint64 casts are needed: QTest checks each value against the column's type, and a plain
    // int would abort the run.
    QTest::newRow("0 ms") << line << qint64(0) << QStringLiteral("香港01:  time<1 ms") << false;
    QTest::newRow("999 ms") << line << qint64(999) << QStringLiteral("香港01:  time=999 ms")
                            << false;
    // First value past the limit: 999 still gives a time, 1000 gives the time-out line, which
    // leaves out the selector's name.
    QTest::newRow("1000 ms") << line << qint64(1000) << QStringLiteral("Request timed out.")
                             << false;
    QTest::newRow("name is the text before a comma")
        << QStringLiteral("香港01,备用") << qint64(42) << QStringLiteral("香港01:  time=42 ms")
        << false;
    QTest::newRow("empty selector: message, then the line without a name")
        << QString() << qint64(42) << QStringLiteral(":  time=42 ms") << true;
}

void TestSpeedTestWindow::replyLines()
{
    QFETCH(QString, selector);
    QFETCH(qint64, t);
    QFETCH(QString, line);
    QFETCH(bool, complaint);

    Fixture f;
    f.window.addReply(selector, t);
    // The same reply again: a window that replaced or merged equal lines would end with one item,
    // not two.
    f.window.addReply(selector, t);
    QCOMPARE(f.window.replyList->count(), 2); // appended, never replaced
    QCOMPARE(f.window.replyList->item(1)->text(), line);
    // addReply() ran twice, so an empty selector brings up two messages, one per call, and both
    // lines are still listed.
    QCOMPARE(f.recorder.boxes.size(), complaint ? 2 : 0);
    if (complaint)
        QCOMPARE(f.recorder.lastText(), QStringLiteral("发生错误，请关闭程序再重新运行"));
}

void TestSpeedTestWindow::captionsPerLanguage_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("button");
    QTest::newRow("simplified") << 1 << QStringLiteral("速度测试") << QStringLiteral("重新测试");
    QTest::newRow("english") << 2 << QStringLiteral("Test Speed") << QStringLiteral("Retry Test");
    QTest::newRow("traditional") << 3 << QStringLiteral("速度測試") << QStringLiteral("重新測試");
}

void TestSpeedTestWindow::captionsPerLanguage()
{
    QFETCH(int, language);
    QFETCH(QString, caption);
    QFETCH(QString, button);

    Fixture f(language);
    // Whatever the language, the button has this text until the window is shown; the caption for
    // the language is checked only after show().
    QCOMPARE(f.window.retryButton->text(), QStringLiteral("重新测速")); // the design caption
    f.window.show();
    QCOMPARE(f.window.windowTitle(), caption);
    QCOMPARE(f.window.retryButton->text(), button);
}

void TestSpeedTestWindow::retryClearsAndRunsTheTest()
{
    Fixture f;
    // The spy has to exist before the click, as it records only signals sent after it was made.
    QSignalSpy retries(&f.window, &SpeedTestWindow::retryRequested);
    f.window.addReply(QStringLiteral("香港01"), 5);
    QTest::mouseClick(f.window.retryButton, Qt::LeftButton);
    QCOMPARE(f.window.replyList->count(), 0);
    QCOMPARE(retries.count(), 1);
}

void TestSpeedTestWindow::escapeClosesTheWindow()
{
    // From wherever the focus is, and the next test shows the window again with its list.
    Fixture f;
    // The casts give both list entries the same type, which the braced list needs for its element
    // type to be deduced.
    for (QWidget* focus :
         {static_cast<QWidget*>(f.window.replyList), static_cast<QWidget*>(f.window.retryButton)}) {
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        f.window.addReply(QStringLiteral("香港01"), 5);
        focus->setFocus();
        // The key goes to the child widget, not to the window, so this checks that Escape takes
        // effect from there.
        QTest::keyClick(focus, Qt::Key_Escape);
        QVERIFY(!f.window.isVisible());
    }
    // One reply from each of the two rounds: closing and showing again did not clear the list.
    QCOMPARE(f.window.replyList->count(), 2);
    f.window.show();
    QVERIFY(f.window.isVisible());
}

QTEST_MAIN(TestSpeedTestWindow)
#include "test_speedtestwindow.moc"
