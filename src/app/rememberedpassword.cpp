/*
 * Reads and writes the remembered password in the user's key, passing it through the data
 * protection on the way. The stored type tells the reader which form it has: binary is sealed,
 * text is plain.
 */
#include "app/rememberedpassword.h"

#include "common/registrylayout.h"

namespace lumvex {

using platform::RegistryError;
using platform::RegistryRoot;
using platform::RegistryType;
using platform::RegistryValue;

QString ReadRememberedPassword(const platform::Registry& registry,
                               platform::DataProtection& protection)
{
    const auto value =
        registry.value(RegistryRoot::CurrentUser, reglayout::kUserKey, reglayout::kPassword);
    if (!value)
        return {};
    switch (value->type) {
    case RegistryType::Binary: {
        const auto plain = protection.unprotect(value->bytes);
        return plain ? QString::fromUtf8(*plain) : QString();
    }
    case RegistryType::Text:
        return value->text;
    case RegistryType::Dword:
        // Leaves the switch for the throw below, which also catches a type not listed here.
        break;
    }
    throw RegistryError("the remembered password has an unexpected type");
}

void WriteRememberedPassword(platform::Registry& registry, platform::DataProtection& protection,
                             const QString& password)
{
    // Sealing comes before the write, so a failure leaves the stored value as it was. A successful
    // write replaces an older plain text value.
    const auto sealed = protection.protect(password.toUtf8());
    if (!sealed)
        throw RegistryError("the password cannot be protected for this user");
    registry.setValue(RegistryRoot::CurrentUser, reglayout::kUserKey, reglayout::kPassword,
                      RegistryValue::fromBinary(*sealed));
}

} // namespace lumvex
