/*
 * Turns a stored selector index into a number, keeping "none saved" apart from unreadable text.
 */
#include "catalogue/savedselection.h"

#include "catalogue/linesort.h"

namespace lumvex {

namespace {

QString ConversionMessage(const QString& text)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

} // namespace

ConversionError::ConversionError(const QString& text)
    : std::runtime_error(ConversionMessage(text).toStdString()), m_message(ConversionMessage(text))
{
}

std::optional<int> ParseSavedIndex(const QString& text)
{
    if (text.isEmpty() || text == QLatin1String("-1"))
        return std::nullopt;
    const auto value = ParseDecimalInt(text);
    if (!value)
        throw ConversionError(text);
    // Other negative numbers, such as "-5", are returned as they are, so checking the range is
    // left to the caller.
    return *value;
}

} // namespace lumvex
