#pragma once

#include "latency/latencyrows.h"

#include <QList>
#include <QString>

namespace lumvex::test {

// The smallest line tree the latency test can run on: rows with an address, a delay
// and a lost counter, in display order; it notes every hand-over and sort.
class RowTable final : public LatencyRows
{
public:
    struct Row
    {
        LatencyRowId id = 0;
        QString ip;
        QString delay = QStringLiteral("NA");
        int losttimes = 0;
    };

    QList<Row> rows;
    QList<QList<LatencyUpdate>> batches;
    int sorts = 0;
    bool delaySortSelected = false;

    // Appends rows with ids 1, 2, ... for the given addresses.
    void fill(const QStringList& addresses)
    {
        for (const QString& ip : addresses)
            rows.append({static_cast<LatencyRowId>(rows.size() + 1), ip});
    }
    const Row& row(const QString& ip) const
    {
        for (const Row& r : rows) {
            if (r.ip == ip)
                return r;
        }
        static const Row none;
        return none;
    }

    QList<LatencyRow> rowsInDisplayOrder() const override
    {
        QList<LatencyRow> out;
        for (const Row& r : rows)
            out.append({r.id, r.ip});
        return out;
    }
    void applyResults(const QList<LatencyUpdate>& batch) override
    {
        batches.append(batch);
        for (const LatencyUpdate& u : batch) {
            for (Row& r : rows) {
                if (r.id == u.id) {
                    r.delay = u.delay;
                    r.losttimes += u.lostIncrement;
                }
            }
        }
    }
    void sortRows() override { ++sorts; }
    void selectDelaySortAscending() override { delaySortSelected = true; }
};

} // namespace lumvex::test
