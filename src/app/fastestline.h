#pragma once

#include "common/messagepresenter.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QTimer;

namespace lumvex {

class LatencyController;

// The main window as the fastest-line command sees it: the rows of the line tree (the
// shown area) and the choice of one of them.
class FastestLineView
{
public:
    virtual ~FastestLineView() = default;

    virtual int shownRowCount() const = 0;
    // The row's delay text as the latency test left it.
    virtual QString shownRowDelay(int row) const = 0;
    // Focuses the row and makes its line the chosen one, as a click on it does.
    virtual void chooseShownRow(int row) = 0;
    // Whether the connect button may be used now (no connection is being made or up).
    virtual bool connectAllowed() const = 0;
};

// Connects to the fastest line of the shown area: the row with the lowest delay from the
// last batch latency test is focused and chosen, then the connect command runs as the
// connect button runs it (connectRequested). When no row of the area has a measured
// delay, the batch test of the area runs first, as the batch button starts it, until
// every row has an outcome or the wait's time is up; the test is then paused as the
// button pauses it, and the choice follows its results. When no line answered the user
// is told so and nothing is connected. A connection the user started meanwhile stands:
// the command then chooses nothing.
//
// User-interface thread only.
class FastestLineController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FastestLineController)

public:
    // The wait for a batch test this command started: the pass over the rows plus one
    // probe's time-out, plus one re-sort of the tree.
    static int BatchWaitMs(int rowCount);

    // `boxParent`: the window the message belongs to.
    FastestLineController(FastestLineView& view, LatencyController& latency, Messages messages,
                          QObject* boxParent, QObject* parent = nullptr);

    // Running while this command waits for a batch test.
    QTimer* batchWaitTimer() const { return m_batchWaitTimer; }
    bool waiting() const;

    // The message when no line of the area answered.
    static MessageText NoLineAnswered();

public Q_SLOTS:
    // The user's command. Ignored while it already waits for a batch test.
    void run();
    // A batch of latency results arrived (while waiting: every row with an outcome ends
    // the wait).
    void resultsArrived();
    // The wait's time is up.
    void batchWaitOver();

Q_SIGNALS:
    // The connect command, as the connect button asks for it.
    void connectRequested();

private:
    QStringList shownDelays() const;
    bool everyRowHasOutcome() const;
    void choose();

    FastestLineView& m_view;
    LatencyController& m_latency;
    Messages m_messages;
    QPointer<QObject> m_boxParent;
    QTimer* m_batchWaitTimer = nullptr;
    // This command started the batch test it waits for (and pauses it at the end).
    bool m_startedBatch = false;
};

} // namespace lumvex
