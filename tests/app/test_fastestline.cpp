// The fastest-line command on the main window: the choice among the shown area's measured
// lines, the batch test it runs first when none is measured, the message when no line
// answers, and the connect it starts, which is the connect button's. On the simulated
// echo and dialer against the reference back end.
#include "app/fastestline.h"
#include "app/mainwindowlatency.h"
#include "catalogue/linetreemodel.h"
#include "catalogue/linetreeview.h"
#include "connectionrig.h"
#include "latency/latencycontroller.h"
#include "latency/latencyrules.h"
#include "platform/sim/simicmpecho.h"

#include <QAction>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace lumvex;

namespace {

const QString kHongKong = QStringLiteral("香港");
const QString kJapan = QStringLiteral("日本");
constexpr int kBatchTimeoutMs = 20000;

// The connection rig with the latency tests and the fastest-line command wired as the
// program wires them.
struct FastestRig
{
    bool start()
    {
        if (!rig.start())
            return false;
        rig.l2tp.setIpsecFlag();
        MainWindow& w = *rig.window;
        latency = std::make_unique<MainWindowLatency>(
            w, echo, rig.state.connection.SpeedTestRunning, rig.catalogue);
        fastest = std::make_unique<FastestLineController>(w.fastestLineView(),
                                                          latency->controller(), rig.messages, &w);
        ConnectFastestLine(w, *fastest);
        connects = std::make_unique<QSignalSpy>(&w, &MainWindow::connectRequested);
        return true;
    }

    void showArea(const QString& area)
    {
        rig.window->areaSelector->setCurrentIndex(rig.window->areaSelector->findText(area));
        rig.window->showSelectedArea();
    }

    // Delays of the shown rows by name, as the last batch test left them.
    void setDelays(const QHash<QString, QString>& byName)
    {
        LineTreeModel& model = *rig.window->lineTreeModel;
        QList<LineProbeResult> results;
        for (int row = 0; row < model.rowCount(); ++row) {
            const auto it = byName.constFind(model.record(row).name);
            if (it != byName.constEnd())
                results.append({model.rowId(row), *it, 0});
        }
        model.applyResults(results);
    }

    // How each shown line answers the echo: by name the delay, -1 for no answer; the
    // others `othersMs`.
    void setEchoes(const QHash<QString, int>& byName, int othersMs)
    {
        const LineTreeModel& model = *rig.window->lineTreeModel;
        for (int row = 0; row < model.rowCount(); ++row) {
            const int ms = byName.value(model.record(row).name, othersMs);
            echo.setBehaviour(model.record(row).ip, {qMax(ms, 0), ms < 0, true});
        }
    }

    QString focusedName() const
    {
        const int row = rig.window->lineTree->focusedRow();
        return row < 0 ? QString() : rig.window->lineTreeModel->record(row).name;
    }

    test::ConnectionRig rig;
    platform::SimIcmpEcho echo;
    std::unique_ptr<MainWindowLatency> latency;
    std::unique_ptr<FastestLineController> fastest;
    std::unique_ptr<QSignalSpy> connects;
};

} // namespace

class TestFastestLine : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void choosesAmongMeasured_data();
    void choosesAmongMeasured();
    void measuresFirstWhenNoneMeasured();
    void noLineAnswered();
    void userConnectsWhileItMeasures();
};

void TestFastestLine::choosesAmongMeasured_data()
{
    QTest::addColumn<QStringList>("delays"); // name, delay, name, delay, ...
    QTest::addColumn<QString>("chosen");
    const QString failed = FailureText(1);
    QTest::newRow("lowest") << QStringList{"香港01", "80", "香港02", "35", "香港03", "120"}
                            << "香港02";
    QTest::newRow("tie: the row shown first")
        << QStringList{"香港03", "20", "香港01", "20", "香港02", "90"} << "香港01";
    QTest::newRow("unmeasured and failed rows are no choice")
        << QStringList{"香港01", failed, "香港02", "NA", "香港03", "250"} << "香港03";
}

// The last batch test measured lines of the shown area: the fastest is chosen at once
// (no new test), its row focused, and the connect button's command dials it.
void TestFastestLine::choosesAmongMeasured()
{
    QFETCH(QStringList, delays);
    QFETCH(QString, chosen);
    FastestRig f;
    QVERIFY2(f.start(), qPrintable(f.rig.backend.error()));
    f.showArea(kHongKong);
    QHash<QString, QString> byName;
    for (int i = 0; i + 1 < delays.size(); i += 2)
        byName.insert(delays.at(i), delays.at(i + 1));
    f.setDelays(byName);

    f.rig.window->fastestLineAction->trigger();

    QVERIFY(f.echo.requests().isEmpty());
    QCOMPARE(f.focusedName(), chosen);
    QCOMPARE(f.rig.window->lineSelector->currentText(), chosen);
    QCOMPARE(f.connects->count(), 1);
    QVERIFY(f.rig.state.connection.ConnHandle != 0);
    const int row = f.rig.window->lineTree->focusedRow();
    QCOMPARE(f.rig.dialled().serverAddress, f.rig.window->lineTreeModel->record(row).ip);
    QCOMPARE(f.rig.state.connection.CurrentLineRow, row);
    // Connecting locks the command with the connect button.
    QVERIFY(!f.rig.window->fastestLineAction->isEnabled());
    QVERIFY(f.rig.presenter.boxes.isEmpty());
}

// Lines measured in another area count for nothing: the shown area has no measured line,
// so its batch test runs first (as the batch button runs it), and the choice follows it.
void TestFastestLine::measuresFirstWhenNoneMeasured()
{
    FastestRig f;
    QVERIFY2(f.start(), qPrintable(f.rig.backend.error()));
    f.showArea(kJapan);
    f.setDelays({{QStringLiteral("日本东京01"), QStringLiteral("1")}});
    f.showArea(kHongKong);
    f.setEchoes({{QStringLiteral("香港02"), 12}, {QStringLiteral("香港05"), -1}}, 150);

    f.rig.window->fastestLineAction->trigger();
    QVERIFY(f.fastest->waiting());
    QVERIFY(f.latency->controller().batchTestRunning());
    QCOMPARE(f.connects->count(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(f.connects->count(), 1, kBatchTimeoutMs);
    QVERIFY(!f.fastest->waiting());
    // The test was paused as its button pauses it.
    QVERIFY(!f.latency->controller().batchTestRunning());
    QVERIFY(!f.rig.state.connection.SpeedTestRunning);
    QCOMPARE(f.focusedName(), QStringLiteral("香港02"));
    QCOMPARE(f.rig.dialled().serverAddress, QStringLiteral("127.10.1.2"));
    QVERIFY(!f.echo.requests().isEmpty());
}

void TestFastestLine::noLineAnswered()
{
    FastestRig f;
    QVERIFY2(f.start(), qPrintable(f.rig.backend.error()));
    f.showArea(kHongKong);
    f.setEchoes({}, -1);

    f.rig.window->fastestLineAction->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(f.rig.presenter.boxes.size(), 1, kBatchTimeoutMs);
    QCOMPARE(f.rig.presenter.boxes.first().text,
             f.rig.messages.localize(FastestLineController::NoLineAnswered()));
    QCOMPARE(f.connects->count(), 0);
    QCOMPARE(f.rig.state.connection.ConnHandle, quintptr(0));
    QVERIFY(!f.latency->controller().batchTestRunning());
    QVERIFY(f.rig.window->fastestLineAction->isEnabled());
}

// The user connects a line of their own while the command waits for the batch test: that
// connection stands, and the command connects nothing when the test ends.
void TestFastestLine::userConnectsWhileItMeasures()
{
    FastestRig f;
    QVERIFY2(f.start(), qPrintable(f.rig.backend.error()));
    f.showArea(kHongKong);
    f.setEchoes({{QStringLiteral("香港02"), 12}}, 150);
    f.rig.window->fastestLineAction->trigger();
    QVERIFY(f.fastest->waiting());
    MainWindow& w = *f.rig.window;
    w.lineSelector->setCurrentIndex(w.lineSelector->findText(QStringLiteral("香港03")));
    w.connectButton->click();
    QCOMPARE(f.connects->count(), 1);

    QTRY_VERIFY_WITH_TIMEOUT(!f.fastest->waiting(), kBatchTimeoutMs);
    QCOMPARE(f.connects->count(), 1);
    QCOMPARE(f.rig.dialled().serverAddress, QStringLiteral("127.10.1.3"));
    QVERIFY(f.rig.presenter.boxes.isEmpty());
}

QTEST_MAIN(TestFastestLine)
#include "test_fastestline.moc"
