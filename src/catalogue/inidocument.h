#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace lumvex {

// An INI text held in memory, read by these rules:
// - the text is split into lines and each line trimmed; empty lines and lines starting
//   with ";" are skipped;
// - "[" name "]" opens a section (name trimmed); lines before the first section are
//   skipped;
// - any other line inside a section is an entry: key = trimmed text before the first
//   "=", value = trimmed text after it (a line without "=" is a key with an empty value);
// - section and key lookups ignore letter case and take the first match; sections and
//   keys keep the order of the text, duplicates included.
// Values are taken as they stand: no list splitting at commas, no comment cut inside a
// value. Not safe for concurrent use (key lookups fill an index on first use).
class IniDocument
{
public:
    struct Entry
    {
        QString key;
        QString value;
    };

    IniDocument() = default;
    static IniDocument fromText(const QString& text);

    bool isEmpty() const { return m_sections.isEmpty(); }
    QStringList sectionNames() const;
    // Keys of the first section of that name, in order; empty when there is none.
    QStringList keys(const QString& section) const;
    // Value of the first matching key in the first matching section; empty when absent.
    QString value(const QString& section, const QString& key) const;
    // Entries of the first matching section, in order.
    QList<Entry> entries(const QString& section) const;

private:
    struct Section
    {
        QString name;
        QList<Entry> entries;
        // Case-folded key -> first entry index; built on the section's first key lookup.
        mutable QHash<QString, qsizetype> firstKey;
        mutable bool indexed = false;
    };

    const Section* find(const QString& section) const;

    QList<Section> m_sections;
    QHash<QString, qsizetype> m_firstSection; // case-folded name -> first section index
};

} // namespace lumvex
