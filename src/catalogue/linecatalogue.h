#pragma once

#include "catalogue/inidocument.h"

#include <QString>
#include <QStringList>

namespace lumvex {

// The catalogue of lines the account may use, as the back end sends it: one section per
// area, one key per line (the line name), the value being the line entry
// "ip,onlinerate,marknum,l2tpstatus|mode,modekey". Held in memory only; a refresh
// replaces it whole.
class LineCatalogue
{
public:
    LineCatalogue() = default;
    static LineCatalogue fromText(const QString& text);

    bool isEmpty() const { return m_doc.isEmpty(); }
    // Area names in catalogue order (repeated names included).
    QStringList listAreas() const { return m_doc.sectionNames(); }
    // Line names of an area in catalogue order.
    QStringList listLines(const QString& area) const { return m_doc.keys(area); }
    // The line entry; empty when the area or the line does not exist.
    QString readEntry(const QString& area, const QString& line) const
    {
        return m_doc.value(area, line);
    }
    // The area's entries as "key=value" lines, in order.
    QStringList readAreaEntries(const QString& area) const;
    // Whether the area has at least one entry line.
    bool areaHasEntries(const QString& area) const { return !m_doc.entries(area).isEmpty(); }

private:
    IniDocument m_doc;
};

} // namespace lumvex
