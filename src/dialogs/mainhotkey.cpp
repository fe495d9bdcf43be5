#include "dialogs/mainhotkey.h"

namespace lumvex {

std::optional<quint32> HotkeyKeyCode(const QString& hotkeyName)
{
    static const std::pair<const char*, quint32> kTable[] = {
        {"F6", platform::kKeyF6},   {"F7", platform::kKeyF7},     {"F8", platform::kKeyF8},
        {"F9", platform::kKeyF9},   {"F10", platform::kKeyF10},   {"F11", platform::kKeyF11},
        {"F12", platform::kKeyF12}, {"HOME", platform::kKeyHome}, {"END", platform::kKeyEnd},
    };
    for (const auto& [name, code] : kTable) {
        if (hotkeyName == QLatin1String(name))
            return code;
    }
    return std::nullopt;
}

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
    m_keys.unregisterKey(m_hotkeyId);
    m_keys.deleteAtom(m_hotkeyId);
}

} // namespace lumvex
