/*
 * Passes a global key press on as pressed() and turns option requests into registering or
 * releasing the key. Both directions use m_hotkeyId, which registerKey() sets from the atom.
 */
#include "app/iphotkey.h"

namespace lumvex {

IpChangeHotkey::IpChangeHotkey(platform::GlobalHotkey& keys, QObject* parent)
    : QObject(parent), m_keys(keys)
{
    connect(&m_keys, &platform::GlobalHotkey::hotKeyPressed, this, &IpChangeHotkey::keyPressed);
}

// Whatever identifier the press carries, it is the IP-change key.
void IpChangeHotkey::keyPressed(int)
{
    Q_EMIT pressed();
}

platform::GlobalHotkey::Result IpChangeHotkey::registerKey(quint32 keyCode)
{
    // Kept even if the registration fails, so remove() can still drop the atom.
    m_hotkeyId = m_keys.addAtom(QString::fromLatin1(kAtomName));
    return m_keys.registerKey(m_hotkeyId, keyCode);
}

void IpChangeHotkey::remove()
{
    // The key goes before the atom that supplies its identifier.
    m_keys.unregisterKey(m_hotkeyId);
    m_keys.deleteAtom(m_hotkeyId);
}

void IpChangeHotkey::apply(const HotkeyRequest& request)
{
    switch (request.kind) {
    case HotkeyRequest::Kind::Register:
        registerKey(request.keyCode);
        break;
    case HotkeyRequest::Kind::Unregister:
        remove();
        break;
    case HotkeyRequest::Kind::None:
        break;
    }
}

} // namespace lumvex
