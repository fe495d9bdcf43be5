#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <utility>

namespace lumvex::platform {

// Key codes of the keys the program can register as a global hotkey. The values are
// the virtual-key numbers the option table has always stored for these keys.
inline constexpr quint32 kKeyF6 = 0x75;
inline constexpr quint32 kKeyF7 = 0x76;
inline constexpr quint32 kKeyF8 = 0x77;
inline constexpr quint32 kKeyF9 = 0x78;
inline constexpr quint32 kKeyF10 = 0x79;
inline constexpr quint32 kKeyF11 = 0x7A;
inline constexpr quint32 kKeyF12 = 0x7B;
inline constexpr quint32 kKeyHome = 0x24;
inline constexpr quint32 kKeyEnd = 0x23;

// Keys pressed anywhere on the desktop, delivered to the program's main window.
//
// Contract:
// - addAtom() takes a reference on a name and returns its identifier (a small number,
//   the same one for the same name while any reference is held);
//   deleteAtom() drops one reference. They give the hotkey its identifier.
// - registerKey() grabs one key, without modifier keys, under an identifier. Lock keys
//   (Caps Lock, Num Lock, Scroll Lock) do not matter: the key is seen whatever their
//   state. A new registration never removes an earlier one, also not one under the same
//   identifier: both keys then report that identifier. Registering a key that is
//   already registered under the same identifier changes nothing and succeeds; under
//   another identifier it fails.
// - unregisterKey() releases every key registered under the identifier; false when
//   there was none.
// - Each press of a registered key emits hotKeyPressed(id) on the thread that owns the
//   object (the user-interface thread). Holding the key down repeats the press.
// - Where the desktop offers no global keys (no X display: a Wayland session without
//   XWayland, a headless run), registerKey() returns Unavailable and nothing else
//   changes; the program goes on without a hotkey.
class GlobalHotkey : public QObject
{
    Q_OBJECT
public:
    enum class Result {
        Registered,
        Failed,      // the key is unknown or another program holds it
        Unavailable, // this desktop has no global keys
    };

    using QObject::QObject;
    ~GlobalHotkey() override = default;

    virtual int addAtom(const QString& name) = 0;
    virtual void deleteAtom(int id) = 0;
    virtual Result registerKey(int id, quint32 keyCode) = 0;
    virtual bool unregisterKey(int id) = 0;
    // Whether keys can be registered on this desktop at all (registerKey() would not
    // answer Unavailable).
    virtual bool available() { return true; }

Q_SIGNALS:
    void hotKeyPressed(int id);
};

// The atom table the implementations keep: reference-counted names (compared without
// regard to letter case) with identifiers counted from 1.
class AtomTable
{
public:
    int add(const QString& name);
    // False when the identifier names no atom.
    bool remove(int id);
    int references(int id) const;

private:
    struct Entry
    {
        QString name;
        int references = 0;
    };
    QList<std::pair<int, Entry>> m_entries;
    int m_next = 1;
};

// A desktop without global keys: every registration answers Unavailable.
class NoGlobalHotkey final : public GlobalHotkey
{
    Q_OBJECT
public:
    using GlobalHotkey::GlobalHotkey;
    int addAtom(const QString& name) override { return m_atoms.add(name); }
    void deleteAtom(int id) override { m_atoms.remove(id); }
    Result registerKey(int, quint32) override { return Result::Unavailable; }
    bool unregisterKey(int) override { return false; }
    bool available() override { return false; }

private:
    AtomTable m_atoms;
};

} // namespace lumvex::platform
