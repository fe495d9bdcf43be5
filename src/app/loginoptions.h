#pragma once

#include <QString>
#include <optional>

namespace lumvex {

namespace platform {
class DataProtection;
class Registry;
} // namespace platform

struct LoginInput;

// What the login window restores when it is created. Reading stops at the first value
// that cannot be read (wrong type, a password that cannot be opened, a language that is
// not a number); everything read before it is kept.
struct RememberedLogin
{
    bool savePassword = false;        // the "remember password" box
    std::optional<QString> userName;  // only when savePassword
    std::optional<QString> password;  // only when savePassword
    std::optional<int> languageIndex; // savelang, when set and a number
};

// The login window's remembered options in the user's own key: savepassword,
// saveautodial, savelang, username and password. The password is kept protected by the
// user's data protection; a plain text value left by older installs is still read, and
// the next save with the box ticked replaces it with the protected form. It is never
// written in the clear: when protection is unavailable it is not written at all.
class LoginOptionsStore
{
public:
    LoginOptionsStore(platform::Registry& registry, platform::DataProtection& protection);

    RememberedLogin restore() const;
    // Writes the options of an accepted login; an error skips the values after it.
    void save(const LoginInput& input);

private:
    platform::Registry& m_registry;
    platform::DataProtection& m_protection;
};

} // namespace lumvex
