/*
 * Turns presses of chosen keys into hotKeyPressed signals by grabbing them on the X root window.
 * The first registerKey opens the connection, learns which modifier bits the lock keys use and
 * starts a socket notifier; each registration then translates its key to X key codes and grabs
 * every code once per lock state. Presses travel from the socket to readEvents, which looks the
 * code up in m_grabs and emits the ids found. An entry joins that list only once the server has
 * accepted all its grabs, and leaves it after they are released.
 */
#include "platform/linux/x11globalhotkey.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <X11/keysym.h>
#include <cstdlib>
#include <optional>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace lumvex::platform::linux_impl {

namespace {

// A key outside this list has no symbol here, and registerKey answers Failed for it.
std::optional<xcb_keysym_t> KeysymFor(quint32 keyCode)
{
    switch (keyCode) {
    case kKeyF6:
        return XK_F6;
    case kKeyF7:
        return XK_F7;
    case kKeyF8:
        return XK_F8;
    case kKeyF9:
        return XK_F9;
    case kKeyF10:
        return XK_F10;
    case kKeyF11:
        return XK_F11;
    case kKeyF12:
        return XK_F12;
    case kKeyHome:
        return XK_Home;
    case kKeyEnd:
        return XK_End;
    default:
        return std::nullopt;
    }
}

} // namespace

X11GlobalHotkey::X11GlobalHotkey(QObject* parent) : GlobalHotkey(parent) {}

X11GlobalHotkey::~X11GlobalHotkey()
{
    closeDisplay();
}

int X11GlobalHotkey::addAtom(const QString& name)
{
    return m_atoms.add(name);
}

void X11GlobalHotkey::deleteAtom(int id)
{
    m_atoms.remove(id);
}

bool X11GlobalHotkey::connectDisplay()
{
    if (m_connection)
        return true;
    if (m_triedDisplay)
        return false;
    // Set before the attempt, so a display that could not be opened is not tried again by this
    // object; later registrations get Unavailable at once.
    m_triedDisplay = true;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return false;

    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(display, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    // The display name picks the screen: ":0.1" gives screenNumber 1, so the iterator moves on
    // once. Running out of screens means the named one does not exist.
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        return false;
    }
    m_connection = connection;
    m_root = screens.data->root;
    m_symbols = xcb_key_symbols_alloc(m_connection);
    readLockMasks();

    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection),
                                                   QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &X11GlobalHotkey::readEvents);
    return true;
}

void X11GlobalHotkey::closeDisplay()
{
    // The notifier goes first because it watches the connection's descriptor, which xcb_disconnect
    // closes.
    m_notifier.reset();
    if (m_symbols)
        xcb_key_symbols_free(m_symbols);
    m_symbols = nullptr;
    if (m_connection)
        xcb_disconnect(m_connection); // the server drops the connection's grabs
    m_connection = nullptr;
    m_grabs.clear();
}

// Finds which modifier bits Num Lock and Scroll Lock set on this server; Caps Lock is
// always the Lock bit.
void X11GlobalHotkey::readLockMasks()
{
    const auto cookie = xcb_get_modifier_mapping(m_connection);
    xcb_get_modifier_mapping_reply_t* reply =
        xcb_get_modifier_mapping_reply(m_connection, cookie, nullptr);
    // Without a reply both masks stay 0, and lockCombinations leaves them out.
    if (!reply)
        return;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
    const int perModifier = reply->keycodes_per_modifier;
    // The reply is a table of eight rows, one per modifier, with perModifier codes each. With
    // perModifier 4, row 4 starts at index 16, and Num Lock found there gives the mask 1 << 4 =
    // 0x10.
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int k = 0; k < perModifier; ++k) {
            const xcb_keycode_t code = codes[modifier * perModifier + k];
            if (code == XCB_NO_SYMBOL)
                continue;
            const xcb_keysym_t sym = xcb_key_symbols_get_keysym(m_symbols, code, 0);
            if (sym == XK_Num_Lock)
                m_numLockMask = quint16(1u << modifier);
            else if (sym == XK_Scroll_Lock)
                m_scrollLockMask = quint16(1u << modifier);
        }
    }
    std::free(reply);
}

// Every state of the lock keys the key can be pressed in; a grab is made for each.
QList<quint16> X11GlobalHotkey::lockCombinations() const
{
    QList<quint16> masks{0};
    for (quint16 lock : {quint16(XCB_MOD_MASK_LOCK), m_numLockMask, m_scrollLockMask}) {
        if (lock == 0)
            continue;
        // The size is taken before the loop, so masks appended in this round are not combined
        // again. With Caps Lock 0x02, Num Lock 0x10 and no Scroll Lock, the list grows from {0} to
        // {0, 0x02} to {0, 0x02, 0x10, 0x12}.
        const qsizetype n = masks.size();
        for (qsizetype i = 0; i < n; ++i) {
            if (!masks.contains(quint16(masks[i] | lock)))
                masks.append(quint16(masks[i] | lock));
        }
    }
    return masks;
}

GlobalHotkey::Result X11GlobalHotkey::registerKey(int id, quint32 keyCode)
{
    if (!connectDisplay())
        return Result::Unavailable;
    // Repeating a registration with the same id and key succeeds without new grabs; a key held
    // under another id is refused. One id may hold several different keys.
    for (const Grab& grab : std::as_const(m_grabs)) {
        if (grab.keyCode == keyCode)
            return grab.id == id ? Result::Registered : Result::Failed;
    }
    const std::optional<xcb_keysym_t> sym = KeysymFor(keyCode);
    if (!sym)
        return Result::Failed;

    Grab grab{id, keyCode, {}};
    // Several key codes can carry the same symbol, and the list ends with XCB_NO_SYMBOL. The array
    // belongs to the caller and is freed here.
    if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, *sym)) {
        for (xcb_keycode_t* c = codes; *c != XCB_NO_SYMBOL; ++c) {
            if (!grab.keycodes.contains(*c))
                grab.keycodes.append(*c);
        }
        std::free(codes);
    }
    if (grab.keycodes.isEmpty())
        return Result::Failed;

    // All requests are sent before the first answer is awaited, which saves a round trip per grab.
    // Two key codes and four lock states make eight requests.
    QList<xcb_void_cookie_t> cookies;
    for (quint8 code : std::as_const(grab.keycodes)) {
        for (quint16 mask : lockCombinations()) {
            cookies.append(xcb_grab_key_checked(m_connection, 1, m_root, mask, code,
                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    bool refused = false;
    // The loop goes on after a refusal so that every cookie's answer is collected.
    for (const xcb_void_cookie_t& cookie : std::as_const(cookies)) {
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
            refused = true; // another client holds the key
            std::free(error);
        }
    }
    // Waiting for the answers may have queued key events; read them from the event loop.
    QMetaObject::invokeMethod(this, &X11GlobalHotkey::readEvents, Qt::QueuedConnection);
    // A partly accepted key would work only in some lock states, so one refusal gives back the
    // whole set.
    if (refused) {
        ungrab(grab);
        return Result::Failed;
    }
    m_grabs.append(grab);
    return Result::Registered;
}

// Waits until the server has released the key, so that another program (or this one)
// can take it right after.
void X11GlobalHotkey::ungrab(const Grab& grab)
{
    // The server handles a connection's requests in order, so the answer to the last release shows
    // that the earlier ones are done too. registerKey refuses a key without key codes, so there is
    // at least one request.
    xcb_void_cookie_t last{};
    for (quint8 code : grab.keycodes) {
        for (quint16 mask : lockCombinations())
            last = xcb_ungrab_key_checked(m_connection, code, m_root, mask);
    }
    if (xcb_generic_error_t* error = xcb_request_check(m_connection, last))
        std::free(error);
    QMetaObject::invokeMethod(this, &X11GlobalHotkey::readEvents, Qt::QueuedConnection);
}

bool X11GlobalHotkey::unregisterKey(int id)
{
    bool found = false;
    // Walks backwards because removeAt shifts the later entries, and goes on after a match since
    // an id can hold more than one key.
    for (qsizetype i = m_grabs.size() - 1; i >= 0; --i) {
        if (m_grabs[i].id != id)
            continue;
        ungrab(m_grabs[i]);
        m_grabs.removeAt(i);
        found = true;
    }
    return found;
}

void X11GlobalHotkey::readEvents()
{
    if (!m_connection)
        return;
    // One wake-up of the notifier may stand for several events, so the queue is drained.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        QList<int> ids;
        // The top bit only marks events sent by another client; masking it off leaves the event
        // type.
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
            const auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
            for (const Grab& grab : std::as_const(m_grabs)) {
                if (grab.keycodes.contains(press->detail) && !ids.contains(grab.id))
                    ids.append(grab.id);
            }
        }
        std::free(event);
        // The ids were collected first because a connected slot may register or unregister keys
        // and so change m_grabs.
        for (int id : std::as_const(ids))
            Q_EMIT hotKeyPressed(id);
    }
    // A closed socket keeps reporting itself readable, so an enabled notifier would fire without
    // end.
    if (xcb_connection_has_error(m_connection))
        m_notifier->setEnabled(false); // the display went away; the grabs went with it
}

} // namespace lumvex::platform::linux_impl
