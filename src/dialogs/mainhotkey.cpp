/*
 * Ties one system-wide key to a Qt signal: registering derives an identifier from a fixed atom
 * name, and a press reported by GlobalHotkey comes out as HotKeyDown.
 */
#include "dialogs/mainhotkey.h"

#include "catalogue/startupoptions.h"

namespace lumvex {

MainHotkey::MainHotkey(platform::GlobalHotkey& keys, QObject* parent)
    : QObject(parent), m_keys(keys)
{
    connect(&m_keys, &platform::GlobalHotkey::hotKeyPressed, this, &MainHotkey::keyPressed);
}

// Whatever identifier the press carries, it is the IP-change key.
void MainHotkey::keyPressed(int)
{
    Q_EMIT HotKeyDown();
}

platform::GlobalHotkey::Result MainHotkey::SetHotKeyClick(quint32 keyCode)
{
    m_hotkeyId = m_keys.addAtom(QString::fromLatin1(kAtomName));
    return m_keys.registerKey(m_hotkeyId, keyCode);
}

platform::GlobalHotkey::Result MainHotkey::SetHotKeyByName(const QString& hotkeyName)
{
    const std::optional<quint32> code = HotkeyKeyCode(hotkeyName);
    if (!code)
        return platform::GlobalHotkey::Result::Failed;
    return SetHotKeyClick(*code);
}

void MainHotkey::RemoveHotKey()
{
    // The key goes first, so that its identifier is not given up while the key is still registered
    // under it.
    m_keys.unregisterKey(m_hotkeyId);
    m_keys.deleteAtom(m_hotkeyId);
}

} // namespace lumvex
