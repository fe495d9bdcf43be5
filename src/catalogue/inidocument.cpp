/*
 * Parses INI text in one pass into an ordered list of sections and entries, then answers lookups
 * from case-folded indexes. The section index is built at the end of parsing, while each section's
 * key index is built by the first value lookup in it. Lookups by section name go through one
 * finder that yields null for an unknown name, which the callers turn into an empty result. The
 * indexes hold positions rather than pointers, so they stay valid when a document is copied.
 */
#include "catalogue/inidocument.h"

#include <QStringView>

namespace lumvex {

namespace {

QString folded(QStringView text)
{
    return text.toString().toCaseFolded();
}

} // namespace

IniDocument IniDocument::fromText(const QString& text)
{
    IniDocument doc;
    // Points into m_sections, where an append may move the elements, so it is set again after
    // every append.
    Section* current = nullptr;
    qsizetype start = 0;
    const qsizetype length = text.size();
    // The test includes start == length, which gives one last empty line that is skipped. For
    // "a\n" the starts are 0 and 2, and then 3 ends the loop.
    while (start <= length) {
        qsizetype end = start;
        while (end < length && text[end] != QLatin1Char('\n') && text[end] != QLatin1Char('\r'))
            ++end;
        const QStringView line = QStringView(text).mid(start, end - start).trimmed();
        // "\r\n" ends one line, not two.
        if (end < length && text[end] == QLatin1Char('\r') && end + 1 < length &&
            text[end + 1] == QLatin1Char('\n'))
            ++end;
        start = end + 1;

        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.size() >= 2 && line.startsWith(QLatin1Char('[')) &&
            line.endsWith(QLatin1Char(']'))) {
            Section section;
            section.name = line.mid(1, line.size() - 2).trimmed().toString();
            doc.m_sections.append(std::move(section));
            current = &doc.m_sections.last();
            continue;
        }
        if (!current)
            continue;
        // Only the first "=" separates, so "a=b=c" gives key "a" and value "b=c".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        Entry entry;
        if (eq < 0) {
            entry.key = line.toString();
        } else {
            entry.key = line.left(eq).trimmed().toString();
            entry.value = line.mid(eq + 1).trimmed().toString();
        }
        current->entries.append(std::move(entry));
    }

    // Repeated section names map to their first occurrence.
    doc.m_firstSection.clear();
    // Walking backwards lets earlier sections overwrite later ones. For the names A, B, a the
    // index ends with "a" at 0 and "b" at 1.
    for (qsizetype i = doc.m_sections.size() - 1; i >= 0; --i)
        doc.m_firstSection.insert(folded(doc.m_sections[i].name), i);
    return doc;
}

QStringList IniDocument::sectionNames() const
{
    QStringList names;
    names.reserve(m_sections.size());
    for (const Section& s : m_sections)
        names.append(s.name);
    return names;
}

const IniDocument::Section* IniDocument::find(const QString& section) const
{
    const auto it = m_firstSection.constFind(folded(section));
    return it == m_firstSection.cend() ? nullptr : &m_sections[*it];
}

QStringList IniDocument::keys(const QString& section) const
{
    QStringList result;
    if (const Section* s = find(section)) {
        result.reserve(s->entries.size());
        for (const Entry& e : s->entries)
            result.append(e.key);
    }
    return result;
}

QString IniDocument::value(const QString& section, const QString& key) const
{
    const Section* s = find(section);
    if (!s)
        return {};
    // The index can be kept for good because entries do not change after fromText. Keys are
    // inserted front to back and only when absent, so the first duplicate wins.
    if (!s->indexed) {
        s->firstKey.reserve(s->entries.size());
        for (qsizetype i = 0; i < s->entries.size(); ++i) {
            const QString key = folded(s->entries[i].key);
            if (!s->firstKey.contains(key))
                s->firstKey.insert(key, i);
        }
        s->indexed = true;
    }
    const auto it = s->firstKey.constFind(folded(key));
    // An absent key and a key with an empty value both come back as an empty string.
    return it == s->firstKey.cend() ? QString() : s->entries[*it].value;
}

QList<IniDocument::Entry> IniDocument::entries(const QString& section) const
{
    const Section* s = find(section);
    return s ? s->entries : QList<Entry>();
}

} // namespace lumvex
