/*
 * Checks ClearBrowserTraces against simulated browser traces that can be told to fail at either
 * step. Each data row switches the two failures on or off and gives the expected result together
 * with the ordered list of steps that were attempted.
 */
#include "netconfig/cachecleaning.h"
#include "platform/sim/simbrowsertraces.h"

#include <QTest>

using namespace lumvex;

class TestCacheCleaning : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void failureEndsTheOperation_data();
    void failureEndsTheOperation();
};

void TestCacheCleaning::failureEndsTheOperation_data()
{
    QTest::addColumn<bool>("failCookies");
    QTest::addColumn<bool>("failCache");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("both run, cookies first")
        << false << false << true << QStringList{"cookies", "cache"};
    // The call list stops at "cookies": a failed first step returns false before the cache is
    // tried.
    QTest::newRow("cookie failure skips the cache")
        << true << false << false << QStringList{"cookies"};
    QTest::newRow("cache failure") << false << true << false << QStringList{"cookies", "cache"};
}

void TestCacheCleaning::failureEndsTheOperation()
{
    QFETCH(bool, failCookies);
    QFETCH(bool, failCache);
    QFETCH(bool, result);
    QFETCH(QStringList, calls);
    platform::SimBrowserTraces traces;
    traces.failCookies = failCookies;
    traces.failCache = failCache;
    QCOMPARE(ClearBrowserTraces(traces), result);
    QCOMPARE(traces.calls, calls);
}

QTEST_GUILESS_MAIN(TestCacheCleaning)
#include "test_cachecleaning.moc"
