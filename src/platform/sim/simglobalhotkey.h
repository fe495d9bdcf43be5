#pragma once

#include "platform/globalhotkey.h"

#include <QList>

namespace lumvex::platform::sim {

// Global keys without a desktop: registrations are recorded, and press() stands in for
// the user pressing a key.
class SimGlobalHotkey final : public GlobalHotkey
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimGlobalHotkey)
public:
    struct Registration
    {
        int id = 0;
        quint32 keyCode = 0;
        bool operator==(const Registration&) const = default;
    };

    explicit SimGlobalHotkey(QObject* parent = nullptr);

    int addAtom(const QString& name) override;
    void deleteAtom(int id) override;
    Result registerKey(int id, quint32 keyCode) override;
    bool unregisterKey(int id) override;

    // Presses a key: every registration of that key reports its identifier. False when
    // the key is not registered.
    bool press(quint32 keyCode);
    // Makes later registrations answer Unavailable, as a desktop without global keys.
    void setAvailable(bool available) { m_available = available; }
    // Keys another program holds: registering them fails.
    void setTakenKeys(QList<quint32> keys) { m_taken = std::move(keys); }

    const QList<Registration>& registrations() const { return m_registrations; }
    int atomReferences(int id) const { return m_atoms.references(id); }

private:
    AtomTable m_atoms;
    QList<Registration> m_registrations;
    QList<quint32> m_taken;
    bool m_available = true;
};

} // namespace lumvex::platform::sim
