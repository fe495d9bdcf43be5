// The latency tests as the main window runs them: batch button, the re-sort timer, the
// tree's re-sorts, the single test and its window, on the simulated echo.
#include "app/mainwindowlatency.h"
#include "catalogue/areabar.h"
#include "catalogue/linetreemodel.h"
#include "catalogue/linetreeview.h"
#include "latency/batchlatencytest.h"
#include "latency/icmpclient.h"
#include "latency/latencycontroller.h"
#include "latency/speedtestwindow.h"
#include "mainwindowfixture.h"
#include "platform/sim/simicmpecho.h"
#include "refserver/scramble.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

using namespace lumvex;
using platform::SimIcmpEcho;

namespace {

// An upper bound, not a delay: waitForDone returns as soon as the probe pool is idle, so the full
// ten seconds pass just when a probe hangs.
constexpr int kSettleMs = 10000;

QString Entry(const char* address)
{
    return refserver::ScrambleB(address) + QStringLiteral(",90%,1,1|1");
}

// The order of the sections is part of the tests: they click areas by index, 1 for Europe and 3
// for Many. DE-spare has a name but an empty value, which gives a line that can be selected and
// not measured. With bigAreaLines at 0, Many stays empty.
QString Catalogue(int bigAreaLines = 0)
{
    QString text = QStringLiteral("[Asia]\nHK01=%1\nHK02=%2\nJP01=%3\n")
                       .arg(Entry("10.1.0.1"), Entry("10.1.0.2"), Entry("10.1.0.3"));
    text += QStringLiteral("[Europe]\nDE01=%1\nDE-spare=\n").arg(Entry("10.2.0.1"));
    text += QStringLiteral("[Empty]\n[Many]\n");
    for (int i = 0; i < bigAreaLines; ++i) {
        const QByteArray address = QByteArray("10.3.") + QByteArray::number(i / 250) + '.' +
                                   QByteArray::number(i % 250 + 1);
        text += QStringLiteral("M%1=%2\n").arg(i, 3, 10, QLatin1Char('0')).arg(Entry(address));
    }
    return text;
}

// Reads the names from the model in row order, so a comparison with a list checks the sort as well
// as the content.
QStringList TreeNames(const MainWindow& w)
{
    QStringList names;
    for (int i = 0; i < w.lineTreeModel->rowCount(); ++i)
        names.append(w.lineTreeModel->record(i).name);
    return names;
}

// A logged-in main window with the latency tests attached, on the simulated echo.
struct Fixture
{
    // The echo gets its answers before the latency tests are attached, and those are attached
    // before the start-up step runs. HK01 answers in 120 ms and HK02 in 30 ms, while requests to
    // JP01 time out. The catalogue order by name is therefore different from the order by delay.
    explicit Fixture(int bigAreaLines = 0) : main(Catalogue(bigAreaLines))
    {
        echo.setBehaviour(QStringLiteral("10.1.0.1"), {120, false, true});
        echo.setBehaviour(QStringLiteral("10.1.0.2"), {30, false, true});
        echo.setBehaviour(QStringLiteral("10.1.0.3"), {0, true, true});
        latency = std::make_unique<MainWindowLatency>(
            *main.window, echo, main.state.connection.SpeedTestRunning, main.catalogue);
        main.startUp();
    }
    MainWindow& w() { return *main.window; }
    LatencyController& controller() { return latency->controller(); }
    SpeedTestWindow& speedTestWindow() { return controller().speedTestWindow(); }
    // Reads the flag in the shared connection state that was handed to MainWindowLatency, which is
    // where the rest of the program sees a running test.
    bool testRunning() const { return main.state.connection.SpeedTestRunning; }
    bool resorting() { return controller().resortTimer()->isActive(); }
    // Adds the text when the selector does not have it, because findText would otherwise give -1
    // and setCurrentIndex(-1) would clear the selection. This lets a test select blanks or the
    // placeholder, which are not catalogue lines.
    void selectLine(const QString& text)
    {
        QComboBox* box = w().lineSelector;
        if (box->findText(text) < 0)
            box->addItem(text);
        box->setCurrentIndex(box->findText(text));
    }
    // A widget reports hasFocus() just while its window is active, so tests that check the focus
    // must call this first.
    void showAndActivate()
    {
        w().show();
        w().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w()));
    }

    // Members are destroyed in reverse order, so latency goes first, before the echo and the
    // window it was built from. Keep it last.
    test::MainWindowFixture main;
    SimIcmpEcho echo;
    std::unique_ptr<MainWindowLatency> latency;
};

} // namespace

// Each test builds its own Fixture, so the sort order, the captions and the echo's recorded
// requests do not carry over from one test to the next.
class TestMainWindowLatency : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void batchTestStartsAndPausesByCaption_data();
    void batchTestStartsAndPausesByCaption();
    void batchButtonNeedsALine();
    void stopping_data();
    void stopping();
    void resortKeepsFocusSelectionAndScroll();
    void singleTestListsSevenReplies();
    void singleTestGuards_data();
    void singleTestGuards();
    void singleTestOfAMissingEntry();
    void retryDuringASeriesStartsAnother();
};

// The captions and the text for an unanswered line both depend on the language, so each row gives
// the three texts together.
void TestMainWindowLatency::batchTestStartsAndPausesByCaption_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("batchCaption");
    QTest::addColumn<QString>("pauseCaption");
    QTest::addColumn<QString>("failure");
    QTest::newRow("simplified") << 1 << QStringLiteral("批量测速") << QStringLiteral("暂停测速")
                                << QStringLiteral("禁ping");
    QTest::newRow("english") << 2 << QStringLiteral("Bat Speed") << QStringLiteral("Pause Speed")
                             << QStringLiteral("Unknown");
}

void TestMainWindowLatency::batchTestStartsAndPausesByCaption()
{
    QFETCH(int, language);
    QFETCH(QString, batchCaption);
    QFETCH(QString, pauseCaption);
    QFETCH(QString, failure);

    Fixture f;
    f.main.state.login.LanguageCode = language;
    MainWindow& w = f.w();
    // Storing LanguageCode does not relabel the window that already exists, so the caption is set
    // by hand to match the language before the click that depends on it.
    w.batchTestButton->setText(batchCaption);
    // Leaves the tree in an order that the batch test must override: column 0 descending before
    // the click, column 1 ascending after it.
    w.lineTreeHeaderClicked(0); // the user sorted by name, descending
    QCOMPARE(TreeNames(w), (QStringList{"JP01", "HK02", "HK01"}));

    QTest::mouseClick(w.batchTestButton, Qt::LeftButton);
    QCOMPARE(w.batchTestButton->text(), pauseCaption);
    QVERIFY(f.testRunning());
    QVERIFY(f.resorting());
    QCOMPARE(f.controller().resortTimer()->interval(), 2000);
    QCOMPARE(w.lineTreeModel->sortColumn(), 1);
    QCOMPARE(w.lineTreeModel->sortOrder(), Qt::AscendingOrder);

    // Every row measured and the tree sorted by delay after a pass.
    QTRY_COMPARE(TreeNames(w), (QStringList{"HK02", "HK01", "JP01"}));
    // The order alone does not prove that JP01 was probed, since a row without a measurement also
    // sorts behind measured ones. Its failure text is therefore waited for separately.
    QTRY_COMPARE(w.lineTreeModel->record(2).delay, failure);
    // The tree shows 90% of the echo's time, the percentage in the catalogue entry: 30 ms becomes
    // 27 here, and 120 ms becomes 108 in the next row.
    QCOMPARE(w.lineTreeModel->record(0).delay, QStringLiteral("27"));
    QCOMPARE(w.lineTreeModel->record(1).delay, QStringLiteral("108"));
    // A lower bound, because the test keeps probing while these checks wait and JP01 can lose more
    // than one probe.
    QVERIFY(w.lineTreeModel->record(2).lostProbes >= 1);

    // The same button now carries the pause caption, so this second click ends the test instead of
    // starting another.
    QTest::mouseClick(w.batchTestButton, Qt::LeftButton);
    QCOMPARE(w.batchTestButton->text(), batchCaption);
    QVERIFY(!f.testRunning());
    QVERIFY(!f.resorting());
    QCOMPARE(w.lineTreeModel->record(0).delay, QStringLiteral("27")); // values stay
}

void TestMainWindowLatency::batchButtonNeedsALine()
{
    Fixture f;
    MainWindow& w = f.w();
    f.showAndActivate();
    // The focus starts away from the selector, so finding it there afterwards shows that the
    // refused click moved it.
    w.areaBar->setFocus();
    f.selectLine(QStringLiteral("  "));
    QTest::mouseClick(w.batchTestButton, Qt::LeftButton);
    QCOMPARE(w.batchTestButton->text(), QStringLiteral("批量测速"));
    QVERIFY(!f.testRunning());
    QVERIFY(!f.resorting());
    QVERIFY(w.lineSelector->hasFocus());
    QVERIFY(!f.controller().batch().workerAlive()); // so no probe will follow
    QVERIFY(f.echo.requests().isEmpty());
}

// Both rows start from HK01 = 90, HK02 = 20 and JP01 unmeasured. A sort gives 20, 90, unmeasured,
// which is HK02, HK01, JP01; without one the catalogue order stays.
void TestMainWindowLatency::stopping_data()
{
    QTest::addColumn<bool>("pause");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("pause sorts") << true << QStringList{"HK02", "HK01", "JP01"};
    QTest::newRow("end asked by the connection does not sort")
        << false << QStringList{"HK01", "HK02", "JP01"};
}

void TestMainWindowLatency::stopping()
{
    QFETCH(bool, pause);
    QFETCH(QStringList, order);

    Fixture f;
    MainWindow& w = f.w();
    // Must come before the click. Otherwise real answers could arrive and replace the delays that
    // the test feeds in by hand.
    f.echo.hold(); // no probe answers during this test
    QTest::mouseClick(w.batchTestButton, Qt::LeftButton);
    // Measurements that the tree has not been sorted by yet.
    w.lineTreeModel->applyResults({{w.lineTreeModel->rowId(0), QStringLiteral("90"), 0},
                                   {w.lineTreeModel->rowId(1), QStringLiteral("20"), 0}});
    // Applying results fills in the delays but moves no row. The order changes at the next sort,
    // which is what the two ways of stopping differ in.
    QCOMPARE(TreeNames(w), (QStringList{"HK01", "HK02", "JP01"}));

    if (pause)
        QTest::mouseClick(w.batchTestButton, Qt::LeftButton);
    else
        f.controller().endBatchTest();
    QCOMPARE(w.batchTestButton->text(), QStringLiteral("批量测速"));
    QVERIFY(!f.testRunning());
    QVERIFY(!f.resorting());
    f.echo.release();
    // The held probes answer after the end: their results must change nothing.
    BatchLatencyTest& batch = f.latency->controller().batch();
    // The order of the waits matters. First the worker ends, so that it starts no more probes,
    // then the pool finishes those already under way. Checking earlier could pass simply because a
    // late result had not arrived yet.
    QTRY_VERIFY(!batch.workerAlive());
    QVERIFY(batch.probePool().waitForDone(kSettleMs));
    // waitForDone blocks without running the event loop, so results posted to this thread are
    // still queued here. Delivering them now gives them their chance to do harm before the checks.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(TreeNames(w), order);
    QCOMPARE(w.lineTreeModel->record(0).delay, pause ? QStringLiteral("20") : QStringLiteral("90"));
}

void TestMainWindowLatency::resortKeepsFocusSelectionAndScroll()
{
    Fixture f(300);
    MainWindow& w = f.w();
    f.showAndActivate();
    w.areaBar->item(3)->click(); // the area with 300 lines
    QCOMPARE(w.lineTreeModel->rowCount(), 300);
    QCoreApplication::processEvents(); // lays the refilled tree out
    // A quarter of the way down leaves room to scroll in both directions, so a jump to the top, to
    // the end or to the focused row would show as a changed value.
    w.lineTree->verticalScrollBar()->setValue(w.lineTree->verticalScrollBar()->maximum() / 4);
    const int scrolled = w.lineTree->verticalScrollBar()->value();
    QVERIFY(scrolled > 0);
    // Two rows below the first one in view, so focusing it needs no scrolling; the comparison of
    // the scroll value below confirms that.
    const int shown = w.lineTree->indexAt(QPoint(5, 5)).row() + 2; // a row in view
    w.lineTree->setFocusedRow(shown);
    // The row is remembered by its id, because its row number changes with the sort.
    const quint64 focused = w.lineTreeModel->rowId(shown);
    QCOMPARE(w.lineTree->verticalScrollBar()->value(), scrolled);

    // Results that turn the order round, then the timer's re-sort by delay.
    w.lineTreeModel->setSortColumn(1);
    // Row 0 gets 1000 and row 299 gets 701, so an ascending sort by number reverses the tree and
    // row r moves to 299 - r. A sort by text would put "1000" before "701" and leave the first row
    // in place.
    QList<LineProbeResult> results;
    for (int i = 0; i < 300; ++i)
        results.append({w.lineTreeModel->rowId(i), QString::number(1000 - i), 0});
    w.lineTreeModel->applyResults(results);
    // Calls the timer's step directly, which spares the test the two-second interval.
    f.controller().resortTick();

    QCOMPARE(w.lineTreeModel->rowId(0), results.last().id); // the order did change
    const QModelIndex current = w.lineTree->currentIndex();
    QCOMPARE(current.data(LineTreeModel::RowIdRole).toULongLong(), focused);
    const QModelIndexList selected = w.lineTree->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().data(LineTreeModel::RowIdRole).toULongLong(), focused);
    // The view stays where it was and does not follow the focused row to its new place.
    QCOMPARE(w.lineTree->verticalScrollBar()->value(), scrolled);
}

void TestMainWindowLatency::singleTestListsSevenReplies()
{
    Fixture f;
    MainWindow& w = f.w();
    f.selectLine(QStringLiteral("HK02"));
    QList<bool> enabledDuring;
    // The test series has ended by the time trigger() returns, so the button's state during it can
    // be seen just from inside, at each reply.
    QObject::connect(f.speedTestWindow().echoClient, &IcmpClient::replyReceived,
                     [&] { enabledDuring.append(w.singleTestButton->isEnabled()); });
    w.move(40, 30);

    w.lineSpeedTestAction->trigger(); // the tree menu runs the same test as the button
    SpeedTestWindow& form = f.speedTestWindow();
    QVERIFY(form.isVisible());
    // The result window is placed relative to the main window, 300 to the right and 20 down, which
    // is why the main window was moved to a known place first.
    QCOMPARE(form.pos(), w.pos() + QPoint(300, 20));
    QCOMPARE(form.replyList->count(), 7);
    // The single test lists the echo's time unchanged, 30 ms, where the tree would show 27.
    for (int i = 0; i < 7; ++i)
        QCOMPARE(form.replyList->item(i)->text(), QStringLiteral("HK02:  time=30 ms"));
    QCOMPARE(enabledDuring, QList<bool>(7, false));
    QVERIFY(w.singleTestButton->isEnabled());
    const auto requests = f.echo.requests();
    QCOMPARE(requests.size(), 7);
    QCOMPARE(requests.first().host, QStringLiteral("10.1.0.2"));
    QCOMPARE(requests.first().payloadSize, 32);
    QCOMPARE(requests.first().timeoutMs, 1000);

    // A line that does not answer; the window is cleared first.
    f.selectLine(QStringLiteral("JP01"));
    QTest::mouseClick(w.singleTestButton, Qt::LeftButton);
    // Still seven and not fourteen: the replies of the first series were cleared. Timeouts count
    // as lines of the list too.
    QCOMPARE(form.replyList->count(), 7);
    QCOMPARE(form.replyList->item(6)->text(), QStringLiteral("Request timed out."));
    QVERIFY(f.main.presenter.boxes.isEmpty());
}

void TestMainWindowLatency::singleTestGuards_data()
{
    QTest::addColumn<QString>("selector");
    QTest::newRow("placeholder line") << QStringLiteral("请选择服务器");
    QTest::newRow("blank selector") << QStringLiteral("   ");
}

void TestMainWindowLatency::singleTestGuards()
{
    QFETCH(QString, selector);
    Fixture f;
    MainWindow& w = f.w();
    f.showAndActivate();
    w.areaBar->setFocus();
    f.selectLine(selector);
    QTest::mouseClick(w.singleTestButton, Qt::LeftButton);
    QVERIFY(w.lineSelector->hasFocus());
    QVERIFY(!f.speedTestWindow().isVisible());
    QVERIFY(f.echo.requests().isEmpty());
    QVERIFY(f.main.presenter.boxes.isEmpty());
}

void TestMainWindowLatency::singleTestOfAMissingEntry()
{
    // DE-spare has no entry: the message, then the window opens and the series ends at
    // its first request without a line.
    Fixture f;
    MainWindow& w = f.w();
    // Shows Europe, the area that DE-spare belongs to, before the line is selected.
    w.areaBar->item(1)->click();
    f.selectLine(QStringLiteral("DE-spare"));
    QTest::mouseClick(w.singleTestButton, Qt::LeftButton);
    QCOMPARE(f.main.presenter.boxes.size(), 1);
    QCOMPARE(f.main.presenter.lastText(), QStringLiteral("发生错误，请关闭程序再重新运行"));
    QVERIFY(f.speedTestWindow().isVisible());
    QCOMPARE(f.speedTestWindow().replyList->count(), 0);
    // One request still reaches the echo before the series gives up, instead of the usual seven.
    QCOMPARE(f.echo.requests().size(), 1);
    QVERIFY(w.singleTestButton->isEnabled());
}

void TestMainWindowLatency::retryDuringASeriesStartsAnother()
{
    // The retry button pressed after two replies clears the list and runs a series of its
    // own; the first series then adds its remaining five replies.
    Fixture f;
    MainWindow& w = f.w();
    f.selectLine(QStringLiteral("HK01"));
    SpeedTestWindow& form = f.speedTestWindow();
    bool pressed = false;
    QObject::connect(form.echoClient, &IcmpClient::replyReceived, &form, [&] {
        // The second series also passes a count of two, so without the flag it would press the
        // button again and restart without end.
        if (!pressed && form.replyList->count() == 2) {
            pressed = true;
            // The click is left to the event loop, so it runs after this reply has been handled
            // and not inside the signal. The series keeps that loop running while it waits.
            QTimer::singleShot(0, form.retryButton, &QPushButton::click);
        }
    });
    QTest::mouseClick(w.singleTestButton, Qt::LeftButton);
    QVERIFY(pressed);
    // Two replies are cleared, the inner series adds seven and the outer one its last five, so 12
    // are listed. The two cleared ones had been requested as well, which makes 14 requests.
    QCOMPARE(form.replyList->count(), 7 + 5);
    QCOMPARE(f.echo.requests().size(), 14);
    QVERIFY(w.singleTestButton->isEnabled());
}

QTEST_MAIN(TestMainWindowLatency)
#include "test_mainwindowlatency.moc"
