/*
 * Keeps key registrations in a list and turns a simulated press into hotKeyPressed signals.
 * registerKey() and unregisterKey() change the list that press() searches, so a key reports only
 * while it is registered.
 */
#include "platform/sim/simglobalhotkey.h"

namespace lumvex::platform::sim {

SimGlobalHotkey::SimGlobalHotkey(QObject* parent) : GlobalHotkey(parent) {}

int SimGlobalHotkey::addAtom(const QString& name)
{
    return m_atoms.add(name);
}

void SimGlobalHotkey::deleteAtom(int id)
{
    m_atoms.remove(id);
}

GlobalHotkey::Result SimGlobalHotkey::registerKey(int id, quint32 keyCode)
{
    if (!m_available)
        return Result::Unavailable;
    if (m_taken.contains(keyCode))
        return Result::Failed;
    // The identifier that already holds the key succeeds again without a second entry; a different
    // one fails.
    for (const Registration& r : std::as_const(m_registrations)) {
        if (r.keyCode == keyCode)
            return r.id == id ? Result::Registered : Result::Failed;
    }
    m_registrations.append({id, keyCode});
    return Result::Registered;
}

bool SimGlobalHotkey::unregisterKey(int id)
{
    return m_registrations.removeIf([id](const Registration& r) { return r.id == id; }) > 0;
}

bool SimGlobalHotkey::press(quint32 keyCode)
{
    // Identifiers are collected before the first signal, because a connected slot may change
    // m_registrations.
    QList<int> ids;
    for (const Registration& r : std::as_const(m_registrations)) {
        if (r.keyCode == keyCode)
            ids.append(r.id);
    }
    for (int id : std::as_const(ids))
        Q_EMIT hotKeyPressed(id);
    return !ids.isEmpty();
}

} // namespace lumvex::platform::sim
