#pragma once

#include "platform/globalhotkey.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>

class QDBusMessage;

namespace lumvex::platform::linux_impl {

// Global keys through the desktop portal's GlobalShortcuts interface
// (org.freedesktop.portal.GlobalShortcuts of org.freedesktop.portal.Desktop on the session
// bus), for Wayland sessions, where a program cannot grab keys itself: a session
// (CreateSession, under the same token in every run), the shortcut bound in it
// (BindShortcuts, with the registered key as the preferred trigger; the desktop may let
// the user choose another) unless the desktop already lists it for the session
// (ListShortcuts), and its Activated signal reported as a press.
//
// The portal answers each request later, through a Response signal of a request object;
// registerKey() therefore answers Registered once the portal is there and the requests
// are sent. unregisterKey() closes the session, which ends its shortcuts.
class PortalGlobalHotkey final : public GlobalHotkey
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PortalGlobalHotkey)
public:
    static constexpr const char* kService = "org.freedesktop.portal.Desktop";
    static constexpr const char* kPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* kInterface = "org.freedesktop.portal.GlobalShortcuts";
    // How long the presence check waits for the portal.
    static constexpr int kPresenceMs = 3000;

    explicit PortalGlobalHotkey(QDBusConnection bus, QObject* parent = nullptr);
    ~PortalGlobalHotkey() override;

    int addAtom(const QString& name) override;
    void deleteAtom(int id) override;
    Result registerKey(int id, quint32 keyCode) override;
    bool unregisterKey(int id) override;
    // Whether the session bus has a portal with GlobalShortcuts (asked once).
    bool available() override;

    // The portal's name for a key ("F8"); empty for a key the program does not offer.
    static QString TriggerName(quint32 keyCode);
    // The session once the portal made it; empty before.
    QString sessionHandle() const { return m_session; }

private Q_SLOTS:
    void sessionCreated(uint response, const QVariantMap& results);
    void shortcutsListed(uint response, const QVariantMap& results);
    void shortcutsBound(uint response, const QVariantMap& results);
    void activated(const QDBusObjectPath& session, const QString& shortcutId, qulonglong timestamp,
                   const QVariantMap& options);

private:
    struct Key
    {
        int id = 0;
        quint32 keyCode = 0;
    };

    QString requestPath(const QString& token) const;
    QString newToken();
    void createSession();
    void listShortcuts();
    void bindShortcuts();
    void closeSession();
    // Sends the call whose Response goes to `responseSlot`. `refused`, when given, runs
    // if the portal answers the call itself with an error.
    bool callPortal(const QString& method, const QVariantList& arguments, const QString& token,
                    const char* responseSlot, std::function<void()> refused = {});

    QDBusConnection m_bus;
    AtomTable m_atoms;
    QList<Key> m_keys;
    QString m_session;
    QString m_pendingRequest; // the request whose Response is awaited
    bool m_creating = false;
    int m_presence = -1; // unknown, 0 no, 1 yes
    int m_tokens = 0;
};

} // namespace lumvex::platform::linux_impl
