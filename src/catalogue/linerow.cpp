#include "catalogue/linerow.h"

#include "app/textsplit.h"
#include "backend/digests.h"

namespace lumvex {

ps LineRowFromEntry(const QString& line, const QString& entry)
{
    const auto fields = Split5(entry, QStringLiteral(","));
    const auto modeFields = Split5(fields[3], QStringLiteral("|"));
    ps row;
    row.ip = DescrambleB(fields[0]);
    row.name = line;
    row.delay = kDelayNotMeasured;
    row.onlinerate = fields[1];
    row.marknum = fields[2];
    row.l2tpstatus = modeFields[0];
    row.mode = modeFields[1];
    row.modekey = fields[4];
    return row;
}

std::optional<ps> FillLineRow(const LineCatalogue& catalogue, const QString& area,
                              const QString& line)
{
    const QString entry = catalogue.readEntry(area, line);
    if (entry.isEmpty())
        return std::nullopt;
    return LineRowFromEntry(line, entry);
}

} // namespace lumvex
