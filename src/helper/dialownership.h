#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace lumvex::helper {

// Which client (unique bus name) wrote which dial entry and started which dial. Entry
// names are compared as the dialer compares them, without regard to case.
class DialOwnership
{
public:
    struct Holdings
    {
        QStringList entries;
        QList<quint32> dials;
        bool empty() const { return entries.isEmpty() && dials.isEmpty(); }
    };

    // The client that wrote the entry; empty when nobody did.
    QString entryOwner(const QString& name) const { return m_entries.value(name.toLower()); }
    bool ownsEntry(const QString& client, const QString& name) const
    {
        return !client.isEmpty() && entryOwner(name) == client;
    }
    void addEntry(const QString& client, const QString& name)
    {
        m_entries.insert(name.toLower(), client);
    }
    void removeEntry(const QString& name) { m_entries.remove(name.toLower()); }

    QString dialOwner(quint32 handle) const { return m_dials.value(handle); }
    bool ownsDial(const QString& client, quint32 handle) const
    {
        return handle != 0 && !client.isEmpty() && dialOwner(handle) == client;
    }
    void addDial(const QString& client, quint32 handle) { m_dials.insert(handle, client); }
    void removeDial(quint32 handle) { m_dials.remove(handle); }

    // Everything of `client`, which is forgotten.
    Holdings release(const QString& client);

private:
    QHash<QString, QString> m_entries; // lower-case name -> client
    QHash<quint32, QString> m_dials;   // handle -> client
};

inline DialOwnership::Holdings DialOwnership::release(const QString& client)
{
    Holdings held;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it.value() == client) {
            held.entries << it.key();
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_dials.begin(); it != m_dials.end();) {
        if (it.value() == client) {
            held.dials << it.key();
            it = m_dials.erase(it);
        } else {
            ++it;
        }
    }
    return held;
}

} // namespace lumvex::helper
