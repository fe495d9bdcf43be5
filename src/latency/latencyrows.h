#pragma once

#include <QList>
#include <QString>

namespace lumvex {

// A row of the line tree as the latency test sees it. The id is stable for the row's
// life and never given to another row.
using LatencyRowId = quint64;

struct LatencyRow
{
    LatencyRowId id = 0;
    QString ip; // the address to probe (already de-scrambled)
};

// What one hand-over writes into a row: its new delay text, and how many failed probes
// to add to its count of failed probes.
struct LatencyUpdate
{
    LatencyRowId id = 0;
    QString delay;
    int lostIncrement = 0;
    bool operator==(const LatencyUpdate&) const = default;
};

// The line tree, as far as the latency test reads and writes it. Every call is made on
// the user-interface thread.
class LatencyRows
{
public:
    virtual ~LatencyRows() = default;

    // The rows in the order they are shown.
    virtual QList<LatencyRow> rowsInDisplayOrder() const = 0;
    // Writes a batch of results; updates for rows that no longer exist are ignored.
    virtual void applyResults(const QList<LatencyUpdate>& batch) = 0;
    // Sorts by the header's current sort column and direction.
    virtual void sortRows() = 0;
    // Makes the delay column, ascending, the header's sort; the next sortRows applies it.
    virtual void selectDelaySortAscending() = 0;
};

} // namespace lumvex
