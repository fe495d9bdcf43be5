#pragma once

#include "dialogs/mainoptions.h"
#include "platform/globalhotkey.h"

#include <QObject>
#include <QString>

namespace lumvex {

// The IP-change hotkey. registerKey adds a key without removing a key registered before;
// remove() releases every key registered under hotkeyId(). Any press of a registered key
// emits pressed(), which the program turns into a click of the main window's one-click IP
// change (see ConnectHotkey).
class IpChangeHotkey final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IpChangeHotkey)
public:
    static constexpr const char* kAtomName = "MyHotKey";

    explicit IpChangeHotkey(platform::GlobalHotkey& keys, QObject* parent = nullptr);

    // Takes a reference on the atom, keeps its identifier as hotkeyId() and registers the
    // key under it. Errors are only reported through the result.
    platform::GlobalHotkey::Result registerKey(quint32 keyCode);
    // Unregisters hotkeyId() and drops the reference on the atom; errors are ignored.
    void remove();
    // Does what an option restore or save asked for.
    void apply(const HotkeyRequest& request);

    int hotkeyId() const { return m_hotkeyId; }

Q_SIGNALS:
    void pressed();

private:
    void keyPressed(int id);

    platform::GlobalHotkey& m_keys;
    int m_hotkeyId = 0;
};

} // namespace lumvex
