#pragma once

#include "platform/globalhotkey.h"

#include <QList>
#include <memory>

class QSocketNotifier;
struct xcb_connection_t;
struct _XCBKeySymbols;

namespace lumvex::platform::linux_impl {

// Global keys through a passive key grab on the X root window. The object opens its own
// connection to the display named by DISPLAY on the first registration and reads the
// key events from that connection's socket on the thread that owns the object.
class X11GlobalHotkey final : public GlobalHotkey
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(X11GlobalHotkey)
public:
    explicit X11GlobalHotkey(QObject* parent = nullptr);
    ~X11GlobalHotkey() override;

    int addAtom(const QString& name) override;
    void deleteAtom(int id) override;
    Result registerKey(int id, quint32 keyCode) override;
    bool unregisterKey(int id) override;
    bool available() override { return connectDisplay(); }

private:
    struct Grab
    {
        int id = 0;
        quint32 keyCode = 0;
        QList<quint8> keycodes; // the X key codes that carry the key's symbol
    };

    bool connectDisplay();
    void closeDisplay();
    void readLockMasks();
    QList<quint16> lockCombinations() const;
    void ungrab(const Grab& grab);
    void readEvents();

    AtomTable m_atoms;
    QList<Grab> m_grabs;
    xcb_connection_t* m_connection = nullptr;
    _XCBKeySymbols* m_symbols = nullptr;
    quint32 m_root = 0;
    quint16 m_numLockMask = 0;
    quint16 m_scrollLockMask = 0;
    bool m_triedDisplay = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace lumvex::platform::linux_impl
