/*
 * Turns catalogue entries into line rows by cutting them at commas and de-scrambling the address
 * field.
 */
#include "catalogue/linerow.h"

#include "backend/digests.h"
#include "common/textsplit.h"

namespace lumvex {

LineRow LineRowFromEntry(const QString& line, const QString& entry)
{
    const auto fields = SplitIntoSlots<5>(entry, QStringLiteral(","));
    // The fourth field holds two values of its own: "1|2" gives protocols "1" and relayMode "2".
    const auto modeFields = SplitIntoSlots<5>(fields[3], QStringLiteral("|"));
    LineRow row;
    row.ip = DescrambleB(fields[0]);
    row.name = line;
    row.delay = kDelayNotMeasured;
    row.onlineRate = fields[1];
    row.serverKind = fields[2];
    row.protocols = modeFields[0];
    row.relayMode = modeFields[1];
    row.relayPatterns = fields[4];
    return row;
}

QString LineAddressOfEntry(const QString& entry)
{
    return DescrambleB(SplitIntoSlots<5>(entry, QStringLiteral(","))[0]);
}

std::optional<LineRow> FillLineRow(const LineCatalogue& catalogue, const QString& area,
                                   const QString& line)
{
    const QString entry = catalogue.readEntry(area, line);
    // readEntry returns empty text for a missing line too, so one test covers both cases.
    if (entry.isEmpty())
        return std::nullopt;
    return LineRowFromEntry(line, entry);
}

} // namespace lumvex
