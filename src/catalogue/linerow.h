#pragma once

#include "catalogue/linecatalogue.h"

#include <QString>
#include <QtGlobal>
#include <optional>

namespace lumvex {

// One row of the line tree. The row holds copies of its entry's fields, so replacing the
// catalogue leaves rows already shown untouched.
struct LineRow
{
    QString ip;            // de-scrambled server address: what is pinged and dialled
    QString name;          // the line name (catalogue key)
    QString delay;         // "NA", milliseconds as decimal text, or the failed-probe text
    QString lostPackets;   // unused
    QString sentProbes;    // unused
    qint32 lostProbes = 0; // failed probes so far
    QString onlineRate;    // shown verbatim
    QString protocols;     // "1" both protocols, "2" mode one only, "3" mode two only
    QString serverKind;    // server kind code: how dial credentials are formed
    QString relayMode;     // "2" for a relay entry
    QString relayPatterns; // relay entry's name patterns

    bool operator==(const LineRow&) const = default;
};

// Delay text of a row that has not been measured.
inline const QString kDelayNotMeasured = QStringLiteral("NA");

// The row made from a line entry. The fields are cut with the catalogue's splitting rule:
// empty pieces before the last separator are dropped and later fields move up.
LineRow LineRowFromEntry(const QString& line, const QString& entry);

// The server address of a line entry (its first field, de-scrambled).
QString LineAddressOfEntry(const QString& entry);

// The row for a line of an area; nothing when its entry is empty or missing.
std::optional<LineRow> FillLineRow(const LineCatalogue& catalogue, const QString& area,
                                   const QString& line);

} // namespace lumvex
