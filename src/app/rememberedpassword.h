#pragma once

#include "platform/dataprotection.h"
#include "platform/registry.h"

#include <QString>

namespace lumvex {

// The remembered password: value "password" of the user's own key.
//
// It is stored protected for the current user (bytes, REG_BINARY). A text value of that
// name, left by an older install, is taken as the plain password; this program never
// writes one.

// The remembered password; "" when there is none or when the protected form cannot be
// opened any more (made for another user, its key lost). Throws platform::RegistryError
// when the value has another type, as the other typed reads do.
QString ReadRememberedPassword(const platform::Registry& registry,
                               platform::DataProtection& protection);

// Stores password protected. Throws platform::RegistryError when it cannot be protected or
// stored; nothing is written then.
void WriteRememberedPassword(platform::Registry& registry, platform::DataProtection& protection,
                             const QString& password);

} // namespace lumvex
