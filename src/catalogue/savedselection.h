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

// Text of a saved selection value ("AREACombobox2" or "IPCombobox2") in the machine key,
// which is created when missing. A value of the wrong type throws platform::RegistryError.
QString ReadSavedIndexText(platform::Registry& registry, const QString& name);

} // namespace lumvex
