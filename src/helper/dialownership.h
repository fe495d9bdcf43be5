#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace lumvex::helper {

// Which client (unique bus name) wrote which dial entry and started which dial. Entry
// names are compared as the dialer compares them, without regard to case.
//
// A dial is forgotten when its client hangs it up. A client that never does keeps its
// latest two only: an older one is forgotten when the client starts another, so a
// long-lived client does not make the service grow with every connection.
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
    static constexpr int kKeptDialsPerClient = 2;
    void addDial(const QString& client, quint32 handle);
    void removeDial(quint32 handle);

    // Everything of `client`, which is forgotten.
    Holdings release(const QString& client);

private:
    QHash<QString, QString> m_entries;          // lower-case name -> client
    QHash<quint32, QString> m_dials;            // handle -> client
    QHash<QString, QList<quint32>> m_dialOrder; // client -> its dials, the oldest first
};

inline void DialOwnership::addDial(const QString& client, quint32 handle)
{
    m_dials.insert(handle, client);
    QList<quint32>& order = m_dialOrder[client];
    order.removeAll(handle);
    order.append(handle);
    while (order.size() > kKeptDialsPerClient) {
        const quint32 old = order.takeFirst();
        if (m_dials.value(old) == client)
            m_dials.remove(old);
    }
}

inline void DialOwnership::removeDial(quint32 handle)
{
    const QString client = m_dials.take(handle);
    if (!client.isEmpty())
        m_dialOrder[client].removeAll(handle);
}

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
    m_dialOrder.remove(client);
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
