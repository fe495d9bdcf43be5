#pragma once

#include "catalogue/savedselection.h"

namespace lumvex {

namespace platform {
class Registry;
}

// The saved selection ("AREACombobox2", "IPCombobox2") in the settings store. The selection
// is the user's: it is kept in the user's own key, which the program, running as the user,
// can always write. Installs that ran as root kept it in the machine key; that is read as
// long as the user's key holds no such value, so that their selection is not lost.
class RegistrySavedSelection final : public SavedSelectionStore
{
public:
    explicit RegistrySavedSelection(platform::Registry& registry) : m_registry(registry) {}

    QString areaIndexText() const override;
    QString lineIndexText() const override;
    // Saves the selection in the user's key; throws platform::RegistryError when it cannot
    // be stored.
    void save(const QString& areaIndexText, const QString& lineIndexText);

private:
    QString read(const QString& name) const;

    platform::Registry& m_registry;
};

} // namespace lumvex
