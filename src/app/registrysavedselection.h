#pragma once

#include "catalogue/savedselection.h"

namespace lumvex {

namespace platform {
class Registry;
}

// The saved selection in the machine-wide key ("AREACombobox2", "IPCombobox2"), which is
// created when missing.
class RegistrySavedSelection final : public SavedSelectionStore
{
public:
    explicit RegistrySavedSelection(platform::Registry& registry) : m_registry(registry) {}

    QString areaIndexText() const override;
    QString lineIndexText() const override;

private:
    QString read(const QString& name) const;

    platform::Registry& m_registry;
};

} // namespace lumvex
