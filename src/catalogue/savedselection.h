#pragma once

#include "platform/registry.h"

#include <QString>
#include <optional>
#include <stdexcept>

namespace lumvex {

// A saved index that is not a decimal number.
class ConversionError : public std::runtime_error
{
public:
    explicit ConversionError(const QString& text);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// A saved selector index as stored: empty or "-1" mean "none saved" (nothing), any other
// text must be a decimal number or ConversionError is thrown.
std::optional<int> ParseSavedIndex(const QString& text);

// The selection ("AREACombobox2", "IPCombobox2") is the user's: it is saved in the user's
// own key, which the program can always write. Installs that ran as root kept it in the
// machine key, which is read as long as the user's key has no such value, so that their
// selection is not lost.
//
// Text of a saved selection value. A value of the wrong type throws
// platform::RegistryError.
QString ReadSavedIndexText(platform::Registry& registry, const QString& name);
// Saves a selection value in the user's key; throws platform::RegistryError when it cannot
// be stored.
void WriteSavedIndexText(platform::Registry& registry, const QString& name, const QString& text);

} // namespace lumvex
