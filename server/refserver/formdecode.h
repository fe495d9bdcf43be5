#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace lumvex::refserver {

// Decoding of what the client sends. The client percent-encodes the UTF-8 bytes of a few
// characters of each value (controls, space, non-ASCII, "*#%<>[]") and sends every other
// character as it is, "&", "=" and "+" included.

// "%" and two hexadecimal digits become that byte; every other byte stays. Nothing for a
// "%" that is not followed by two hexadecimal digits.
std::optional<QByteArray> PercentDecode(const QByteArray& raw);

// PercentDecode, then UTF-8. Nothing for a bad "%" or bytes that are not UTF-8.
std::optional<QString> DecodeValue(const QByteArray& raw);

// A posted form whose field names are known. Since values may contain "&", the body is cut
// at "&" only where the text that follows starts with a known name and "=" that has not
// appeared yet; any other "&" belongs to the value before it. The first piece must start a
// known field, and every field of `required` must be present. On failure returns nothing
// and sets *error.
std::optional<QMap<QString, QString>> ParseForm(const QByteArray& body, const QStringList& names,
                                                const QStringList& required, QString* error);

// A query such as "viewstr=ab12cd34&&viewuser=demo": pieces at "&", empty pieces skipped,
// names and values decoded; the first of repeated names wins.
std::optional<QMap<QString, QString>> ParseQuery(const QByteArray& query, QString* error);

} // namespace lumvex::refserver
