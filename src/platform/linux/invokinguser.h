#pragma once

#include <QString>
#include <optional>
#include <sys/types.h>

namespace lumvex::platform {

// The user who started the program: the real user, or, when the program runs as root
// through sudo or pkexec, the user who asked for it (SUDO_UID / PKEXEC_UID).
struct InvokingUser
{
    uid_t uid = 0;
    gid_t gid = 0;
    QString home;
    bool elevated = false; // running as root on behalf of another user
};

std::optional<InvokingUser> FindInvokingUser();

} // namespace lumvex::platform
