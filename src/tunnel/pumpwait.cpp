/*
 * Keeps events flowing while the caller waits for a time or for a worker. Handlers run inside
 * these calls, so a caller must expect its state to have changed on return.
 */
#include "tunnel/pumpwait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace lumvex {

void PumpWait(int ms)
{
    QElapsedTimer elapsed;
    elapsed.start();
    // The rest is measured again each round, in case the timer fires early; 0 or less returns at
    // once.
    for (qint64 left = ms; left > 0; left = ms - elapsed.elapsed()) {
        if (QCoreApplication::closingDown())
            return;
        QEventLoop loop;
        bool timeUp = false;
        QTimer::singleShot(static_cast<int>(left), Qt::PreciseTimer, &loop, [&] {
            timeUp = true;
            loop.quit();
        });
        loop.exec();
        // Ended by someone else: the application is quitting.
        if (!timeUp)
            return;
    }
}

void DispatchPendingEvents()
{
    QCoreApplication::processEvents();
}

int RunWhilePumping(std::function<int()> work)
{
    QFuture<int> future = QtConcurrent::run(std::move(work));
    QFutureWatcher<int> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<int>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished())
        loop.exec();
    // Blocks only when the loop was ended before the work was, since the result is needed in any
    // case.
    future.waitForFinished();
    return future.result();
}

} // namespace lumvex
