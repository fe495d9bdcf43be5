#pragma once

#include <QString>
#include <optional>
#include <stdexcept>

namespace lumvex {

// Where the area and the line chosen at the last exit are kept, as stored: texts that are
// empty or "-1" for "none saved", else decimal indexes. A read that fails throws (the
// settings store's error for a value of the wrong type).
class SavedSelectionStore
{
public:
    virtual ~SavedSelectionStore() = default;
    virtual QString areaIndexText() const = 0;
    virtual QString lineIndexText() const = 0;
};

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

} // namespace lumvex
