/*
 * Finds the uid, group and home folder of the person behind the process, looking past root to the
 * uid that pkexec or sudo left in the environment.
 */
#include "platform/linux/invokinguser.h"

#include <QByteArray>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace lumvex::platform {

namespace {

std::optional<uid_t> uidFromEnvironment(const char* name)
{
    const QByteArray value = qgetenv(name);
    bool ok = false;
    // An unset, non-numeric or too large value fails the conversion and counts as absent.
    const uint uid = value.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return uid_t(uid);
}

} // namespace

std::optional<InvokingUser> FindInvokingUser()
{
    InvokingUser user;
    user.uid = ::getuid();
    if (user.uid == 0) {
        for (const char* name : {"PKEXEC_UID", "SUDO_UID"}) {
            // A uid of 0 is passed over, so root calling sudo stays plain root and is not marked
            // elevated.
            if (const auto uid = uidFromEnvironment(name); uid && *uid != 0) {
                user.uid = *uid;
                user.elevated = true;
                break;
            }
        }
    }
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // An unknown uid is no error for getpwuid_r(): it returns 0 and leaves found null.
    if (::getpwuid_r(user.uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    user.gid = found->pw_gid;
    user.home = QString::fromLocal8Bit(found->pw_dir);
    // Under elevation HOME may be root's, so the password entry decides.
    if (!user.elevated) {
        const QByteArray home = qgetenv("HOME");
        if (home.startsWith('/'))
            user.home = QString::fromLocal8Bit(home);
    }
    if (!user.home.startsWith(QLatin1Char('/')))
        return std::nullopt;
    return user;
}

} // namespace lumvex::platform
