/*
 * Builds a catalogue by handing its text to the INI parser, and turns an area's entries back into
 * text lines.
 */
#include "catalogue/linecatalogue.h"

namespace lumvex {

LineCatalogue LineCatalogue::fromText(const QString& text)
{
    LineCatalogue catalogue;
    catalogue.m_doc = IniDocument::fromText(text);
    return catalogue;
}

QStringList LineCatalogue::readAreaEntries(const QString& area) const
{
    QStringList lines;
    const auto entries = m_doc.entries(area);
    lines.reserve(entries.size());
    // An entry that had no "=" gains one: "a" becomes "a=".
    for (const auto& e : entries)
        lines.append(e.key + QLatin1Char('=') + e.value);
    return lines;
}

} // namespace lumvex
