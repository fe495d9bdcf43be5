/*
 * Stores the selected area and line as text in the user's key and reads them back, with the
 * machine key as fallback. Writes go to the user's key alone, so the first save hides the machine
 * values from then on.
 */
#include "app/registrysavedselection.h"

#include "common/registrylayout.h"
#include "platform/registry.h"
#include "platform/settingstext.h"

namespace lumvex {

QString RegistrySavedSelection::areaIndexText() const
{
    return read(reglayout::kAreaIndex);
}

QString RegistrySavedSelection::lineIndexText() const
{
    return read(reglayout::kLineIndex);
}

void RegistrySavedSelection::save(const QString& areaIndexText, const QString& lineIndexText)
{
    const auto user = platform::RegistryRoot::CurrentUser;
    m_registry.setValue(user, reglayout::kUserKey, reglayout::kAreaIndex,
                        platform::RegistryValue::fromText(areaIndexText));
    m_registry.setValue(user, reglayout::kUserKey, reglayout::kLineIndex,
                        platform::RegistryValue::fromText(lineIndexText));
}

// The presence of the value decides, not its content: an empty text in the user's key still wins
// over the machine key.
QString RegistrySavedSelection::read(const QString& name) const
{
    const auto user = platform::RegistryRoot::CurrentUser;
    if (m_registry.value(user, reglayout::kUserKey, name))
        return ReadRegistryText(m_registry, user, reglayout::kUserKey, name);
    return ReadRegistryText(m_registry, platform::RegistryRoot::LocalMachine,
                            reglayout::kMachineKey, name);
}

} // namespace lumvex
