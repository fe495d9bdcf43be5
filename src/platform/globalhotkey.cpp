/*
 * Keeps reference-counted names in a small list searched from the front, so that repeated adds of
 * one name share an identifier until the last reference goes.
 */
#include "platform/globalhotkey.h"

namespace lumvex::platform {

int AtomTable::add(const QString& name)
{
    for (auto& [id, entry] : m_entries) {
        if (entry.name.compare(name, Qt::CaseInsensitive) == 0) {
            ++entry.references;
            return id;
        }
    }
    // Identifiers are not reused: a name dropped completely and added again gets a new one.
    const int id = m_next++;
    m_entries.append({id, Entry{name, 1}});
    return id;
}

bool AtomTable::remove(int id)
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].first != id)
            continue;
        // Removing inside the loop is fine because the function returns straight after.
        if (--m_entries[i].second.references == 0)
            m_entries.removeAt(i);
        return true;
    }
    return false;
}

int AtomTable::references(int id) const
{
    for (const auto& [entryId, entry] : m_entries) {
        if (entryId == id)
            return entry.references;
    }
    return 0;
}

} // namespace lumvex::platform
