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

QString RegistrySavedSelection::read(const QString& name) const
{
    const auto root = platform::RegistryRoot::LocalMachine;
    m_registry.createKey(root, reglayout::kMachineKey);
    return ReadRegistryText(m_registry, root, reglayout::kMachineKey, name);
}

} // namespace lumvex
