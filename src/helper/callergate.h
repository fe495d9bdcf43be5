#pragma once

#include "helper/callercache.h"

#include <QDBusMessage>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

struct QMetaObject;

// What the network service does with a call before its work: the size limits of its
// arguments, what the owner of changes in place may do without asking polkit again, and
// the replies of refused calls.
namespace lumvex::helper {

// Sizes no argument of the service's methods reaches (the longest is a dial entry's
// name, 256 characters; a list holds at most a few DNS servers). A call beyond them is
// refused before anything else is done with it: before its caller is looked up, before
// polkit is asked, before it is logged.
inline constexpr qsizetype kMaxArgumentLength = 1024; // characters of a string, bytes of ay
inline constexpr qsizetype kMaxListLength = 32;       // entries of a list

// The error text for the first argument of `method` (a method of `object`) that is too
// big ("destination: 1048576 characters, ..."), if any.
std::optional<QString> OversizedArgument(const QMetaObject& object, const QString& method,
                                         const QList<QVariant>& arguments);

// What a caller whose changes or dial are in place may do without asking polkit again:
// everything but starting a new dial (hanging up, putting back, playing back, reading).
// Its route and DNS calls are journaled with the rest and undone with them.
bool OwnerMayWithoutAsking(const QString& method);

// The error reply to a call `decision` does not allow.
QDBusMessage RefusalReply(const QDBusMessage& request, const Decision& decision,
                          const QString& action);

} // namespace lumvex::helper
