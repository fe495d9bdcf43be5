#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

namespace lumvex::helper {

// Sizes no argument of the service's methods reaches (the longest is a dial entry's
// name, 256 characters; a list holds at most a few DNS servers). A call beyond them is
// refused before anything else is done with it: before its caller is looked up, before
// polkit is asked, before it is logged.
inline constexpr qsizetype kMaxArgumentLength = 1024; // characters of a string, bytes of ay
inline constexpr qsizetype kMaxListLength = 32;       // entries of a list

struct Oversized
{
    qsizetype index = 0; // of the argument in the call
    QString size;        // "31457280 characters"
};

// The first argument of a call that is too big, if any.
std::optional<Oversized> OversizedArgument(const QList<QVariant>& arguments);

} // namespace lumvex::helper
