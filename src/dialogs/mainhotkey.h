#pragma once

#include "platform/globalhotkey.h"

#include <QObject>
#include <QString>
namespace lumvex {

// The IP-change hotkey of the main window. SetHotKeyClick registers a key without
// removing a key registered before; RemoveHotKey releases every key registered under
// HotkeyId. Any press of a registered key emits HotKeyDown, which the main window turns
// into a click of its one-click IP change.
class MainHotkey final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainHotkey)
public:
    static constexpr const char* kAtomName = "MyHotKey";

    explicit MainHotkey(platform::GlobalHotkey& keys, QObject* parent = nullptr);

    // Takes a reference on the atom, keeps its identifier as HotkeyId and registers the
    // key under it. Errors are only reported through the result.
    platform::GlobalHotkey::Result SetHotKeyClick(quint32 keyCode);
    // SetHotKeyClick with the code of the name; Failed for a name without a code.
    platform::GlobalHotkey::Result SetHotKeyByName(const QString& hotkeyName);
    // Unregisters HotkeyId and drops the reference on the atom; errors are ignored.
    void RemoveHotKey();

    int HotkeyId() const { return m_hotkeyId; }

Q_SIGNALS:
    void HotKeyDown();

private:
    void keyPressed(int id);

    platform::GlobalHotkey& m_keys;
    int m_hotkeyId = 0;
};

} // namespace lumvex
