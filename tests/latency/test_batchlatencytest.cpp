#include "common/language.h"
#include "latency/batchlatencytest.h"
#include "platform/sim/simicmpecho.h"
#include "presenterrecorder.h"
#include "rowtable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace lumvex;
using platform::SimIcmpEcho;

namespace {

constexpr int kSettleMs = 10000;

// One batch test on the simulated echo and a small row table.
struct Fixture
{
    explicit Fixture(int languageCode = kSimplifiedChinese)
        : language(languageCode), messages(recorder, [this] { return language; }),
          test(std::make_unique<BatchLatencyTest>(table, echo, SpeedTestRunning, messages))
    {
    }

    // Waits until the test has gone quiet after a pause or end: the worker has ended, no
    // probe is left in the pool and what they handed over has been dealt with.
    void settle()
    {
        QTRY_VERIFY(!test->workerAlive());
        QVERIFY(test->probePool().waitForDone(kSettleMs));
        QCoreApplication::sendPostedEvents();
    }

    QStringList requestedHosts() const
    {
        QStringList hosts;
        for (const auto& r : echo.requests())
            hosts.append(r.host);
        return hosts;
    }

    int language;
    test::PresenterRecorder recorder;
    Messages messages;
    SimIcmpEcho echo;
    test::RowTable table;
    std::atomic<bool> SpeedTestRunning{false};
    std::unique_ptr<BatchLatencyTest> test;
};

} // namespace

class TestBatchLatencyTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rowResult_data();
    void rowResult();
    void stopping_data();
    void stopping();
    void pauseMidPassDropsLateResults();
    void restartWhileTheOldWorkerLives();
    void resultsArriveInBatches();
    void removedRowsAreNotProbed();
    void unavailableEchoIsToldOnce();
    void destroyingCutsProbesShort();
};

void TestBatchLatencyTest::rowResult_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("lost");
    QTest::addColumn<bool>("resolves");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("delay");
    QTest::addColumn<bool>("counted");

    const QString na = QStringLiteral("NA");
    QTest::newRow("9 ms shows as 8") << 9 << false << true << 1 << QStringLiteral("8") << false;
    QTest::newRow("0 ms shows as 0") << 0 << false << true << 1 << QStringLiteral("0") << false;
    QTest::newRow("111 ms shows as 99")
        << 111 << false << true << 1 << QStringLiteral("99") << false;
    QTest::newRow("10 ms shows as 9") << 10 << false << true << 1 << QStringLiteral("9") << false;
    QTest::newRow("3999 ms shows as 3599")
        << 3999 << false << true << 1 << QStringLiteral("3599") << false;
    QTest::newRow("no reply") << 30 << true << true << 1 << QStringLiteral("禁ping") << true;
    QTest::newRow("no reply, English")
        << 30 << true << true << 2 << QStringLiteral("Unknown") << true;
    QTest::newRow("no reply, Traditional")
        << 30 << true << true << 3 << QStringLiteral("禁ping") << true;
    QTest::newRow("reply after the time-out")
        << 4000 << false << true << 1 << QStringLiteral("禁ping") << true;
    QTest::newRow("unresolvable: row unchanged") << 0 << false << false << 1 << na << false;
}

void TestBatchLatencyTest::rowResult()
{
    QFETCH(int, delayMs);
    QFETCH(bool, lost);
    QFETCH(bool, resolves);
    QFETCH(int, language);
    QFETCH(QString, delay);
    QFETCH(bool, counted);

    Fixture f(language);
    // With one pool thread, a probe starts only after the one before it has handed its
    // result over to the user-interface thread.
    f.test->probePool().setMaxThreadCount(1);
    const QString host = QStringLiteral("line.example");
    f.echo.setBehaviour(host, {delayMs, lost, resolves});
    f.table.fill({host});
    f.test->start();
    QVERIFY(f.SpeedTestRunning);
    QTRY_VERIFY(f.echo.requests().size() >= 2);
    QCoreApplication::sendPostedEvents(); // the first result is written

    QCOMPARE(f.table.rows[0].delay, delay);
    QCOMPARE(f.table.rows[0].losttimes > 0, counted);
    const auto request = f.echo.requests().first();
    QCOMPARE(request.host, host);
    QCOMPARE(request.payloadSize, 56);
    QCOMPARE(request.ttl, 64);
    QCOMPARE(request.timeoutMs, 4000);
}

void TestBatchLatencyTest::stopping_data()
{
    QTest::addColumn<bool>("pause");
    QTest::addColumn<int>("extraSorts");
    QTest::newRow("pause sorts once more") << true << 1;
    QTest::newRow("end asked by another part does not sort") << false << 0;
}

void TestBatchLatencyTest::stopping()
{
    QFETCH(bool, pause);
    QFETCH(int, extraSorts);

    Fixture f;
    f.table.fill({QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2")});
    QSignalSpy passes(f.test.get(), &BatchLatencyTest::passFinished);
    f.test->start();
    QVERIFY(passes.wait()); // each pass ends with a sort
    QVERIFY(f.table.sorts >= 1);

    const int sortsBefore = f.table.sorts;
    if (pause)
        f.test->pause();
    else
        f.test->end();
    QVERIFY(!f.SpeedTestRunning);
    QTRY_VERIFY(!f.test->workerAlive());
    QVERIFY(f.test->probePool().waitForDone(kSettleMs)); // probes queued before the end are sent
    const qsizetype requests = f.echo.requests().size();
    f.settle();
    QCOMPARE(f.table.sorts, sortsBefore + extraSorts);
    QCOMPARE(f.echo.requests().size(), requests);
}

void TestBatchLatencyTest::pauseMidPassDropsLateResults()
{
    Fixture f;
    f.table.fill({QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2"),
                  QStringLiteral("10.0.0.3"), QStringLiteral("10.0.0.4"),
                  QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.6")});
    for (auto& row : f.table.rows) {
        row.delay = QStringLiteral("77");
        row.losttimes = 3;
    }
    f.echo.hold();
    f.test->start();
    QTRY_VERIFY(f.echo.inFlight() >= 2);
    f.test->pause();
    // Once the worker has ended, every probe it queued is held inside the echo.
    QTRY_VERIFY(!f.test->workerAlive());
    QTRY_COMPARE(f.echo.inFlight(), f.test->probePool().activeThreadCount());
    const qsizetype sent = f.echo.requests().size();
    QVERIFY(sent < f.table.rows.size());

    f.echo.release();
    f.settle();
    QCOMPARE(f.echo.requests().size(), sent); // nothing queued after the pause
    QVERIFY(!f.test->workerAlive());
    QVERIFY(f.table.batches.isEmpty()); // the late results were dropped
    for (const auto& row : std::as_const(f.table.rows)) {
        QCOMPARE(row.delay, QStringLiteral("77"));
        QCOMPARE(row.losttimes, 3);
    }

    // Starting again goes on from the values the rows have.
    f.echo.setBehaviour(QStringLiteral("10.0.0.1"), {50, false, true});
    f.test->start();
    QTRY_COMPARE(f.table.rows[0].delay, QStringLiteral("45"));
    QCOMPARE(f.table.rows[1].delay, QStringLiteral("77"));
}

void TestBatchLatencyTest::restartWhileTheOldWorkerLives()
{
    // The worker started here is still waiting for its first rows when the test is paused
    // and started again, so it carries on and no second worker starts: every row is
    // probed once per pass, in display order.
    Fixture f;
    const QStringList hosts{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2"),
                            QStringLiteral("10.0.0.3")};
    f.table.fill(hosts);
    f.test->start();
    f.test->pause();
    f.test->start();
    QVERIFY(f.test->workerAlive());
    QTRY_VERIFY(f.echo.requests().size() >= 7);
    f.test->pause();
    f.test->probePool().waitForDone();

    const QStringList requested = f.requestedHosts();
    for (qsizetype i = 0; i < requested.size(); ++i)
        QCOMPARE(requested[i], hosts[i % hosts.size()]);
}

void TestBatchLatencyTest::resultsArriveInBatches()
{
    // Results that arrive while the user-interface thread is busy are handed over
    // together; several results for one row add up to one update.
    Fixture f;
    const QString lostHost = QStringLiteral("10.0.0.9");
    f.echo.setBehaviour(lostHost, {0, true, true});
    f.table.fill({QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2"),
                  QStringLiteral("10.0.0.3"), lostHost});
    f.echo.hold();
    f.test->start();
    QTRY_VERIFY(f.requestedHosts().count(lostHost) >= 2);
    f.echo.release();
    // The user-interface thread stays busy until every probe has handed its result over:
    // the worker cannot start another pass meanwhile, as it takes its rows on this thread.
    QVERIFY(f.test->probePool().waitForDone(kSettleMs));
    QTRY_VERIFY(!f.table.batches.isEmpty());
    f.test->pause();

    const QList<LatencyUpdate>& first = f.table.batches.first();
    QCOMPARE(first.size(), 4);
    const auto lostUpdate = std::find_if(first.begin(), first.end(), [&](const LatencyUpdate& u) {
        return u.id == f.table.row(lostHost).id;
    });
    QVERIFY(lostUpdate != first.end() && lostUpdate->lostIncrement >= 2);
    int lost = 0;
    for (const auto& batch : std::as_const(f.table.batches)) {
        for (const LatencyUpdate& u : batch)
            lost += u.id == f.table.row(lostHost).id ? u.lostIncrement : 0;
    }
    QCOMPARE(f.table.row(lostHost).losttimes, lost);
    QCOMPARE(f.table.row(lostHost).delay, QStringLiteral("禁ping"));
}

void TestBatchLatencyTest::removedRowsAreNotProbed()
{
    Fixture f;
    f.test->probePool().setMaxThreadCount(1);
    f.table.fill({QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2")});
    f.echo.hold();
    f.test->start();
    QSignalSpy passes(f.test.get(), &BatchLatencyTest::passFinished);
    QTRY_COMPARE(f.echo.inFlight(), 1);
    QVERIFY(passes.wait()); // the second row's probe waits in the pool's queue
    QCOMPARE(f.echo.requests().size(), 1);

    f.table.rows.clear();
    f.test->rowsRemoved();
    f.echo.release();
    QVERIFY(f.test->probePool().waitForDone(kSettleMs)); // still running: the probe is dropped
    f.test->pause();
    f.test->probePool().waitForDone();
    QCOMPARE(f.requestedHosts(), QStringList{QStringLiteral("10.0.0.1")});
    QVERIFY(f.table.batches.isEmpty());
}

void TestBatchLatencyTest::unavailableEchoIsToldOnce()
{
    Fixture f;
    const QString why = QStringLiteral("raw sockets need root or CAP_NET_RAW");
    f.echo.setUnavailable(why);
    f.table.fill({QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2")});
    f.table.rows[1].delay = QStringLiteral("120");
    // One pool thread: when the sixth probe starts, five results have been handed over.
    f.test->probePool().setMaxThreadCount(1);
    f.test->start();
    QTRY_VERIFY(f.echo.requests().size() >= 6);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(f.recorder.boxes.size(), 1);
    QVERIFY(f.recorder.lastText().startsWith(QStringLiteral("无法测速")));
    QVERIFY(f.recorder.lastText().contains(why));
    QCOMPARE(f.table.rows[0].delay, QStringLiteral("NA"));
    QCOMPARE(f.table.rows[1].delay, QStringLiteral("120"));
    QCOMPARE(f.table.rows[1].losttimes, 0);
}

void TestBatchLatencyTest::destroyingCutsProbesShort()
{
    Fixture f;
    f.echo.setRealTime(true);
    f.table.fill({QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2")});
    f.echo.setBehaviour(QStringLiteral("10.0.0.1"), {0, true, true});
    f.echo.setBehaviour(QStringLiteral("10.0.0.2"), {0, true, true});
    f.test->start();
    QTRY_COMPARE(f.echo.inFlight(), 2);
    QElapsedTimer clock;
    clock.start();
    f.test.reset();
    QCOMPARE(f.echo.inFlight(), 0);
    QVERIFY2(clock.elapsed() < 3000, "the probes' 4000 ms waits were not cut short");
}

QTEST_GUILESS_MAIN(TestBatchLatencyTest)
#include "test_batchlatencytest.moc"
