/*
 * Adds a user by binding extended copies of the user and group files over the real ones, inside a
 * private mount namespace entered first. The destructor undoes the binds before the temporary
 * folder holding the copies is removed.
 */
#include "throwawayuser.h"

#include "diallab.h"

#include <QDir>
#include <QFile>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumvex::test {

namespace {

const char* const kFiles[] = {"/etc/passwd", "/etc/group"};

[[noreturn]] void die(const char* what)
{
    qFatal("ThrowawayUser: %s", what);
}

} // namespace

ThrowawayUser::ThrowawayUser()
{
    EnterPrivateMountNamespace();
    // Other users, this one included, must be able to pass through the folder to the home.
    if (!m_dir.isValid() || ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755) != 0)
        die("cannot make its folder");
    m_home = m_dir.filePath(QStringLiteral("home"));
    if (!QDir().mkpath(m_home) || ::chown(QFile::encodeName(m_home).constData(), kUid, kUid) != 0)
        die("cannot make its home");
    const QByteArray uid = QByteArray::number(kUid);
    // Same order as kFiles: the passwd entry, then the group entry.
    const QByteArray lines[] = {
        kName.toLatin1() + ":x:" + uid + ':' + uid + "::" + QFile::encodeName(m_home) +
            ":/usr/sbin/nologin\n",
        kName.toLatin1() + ":x:" + uid + ":\n",
    };
    for (int i = 0; i < 2; ++i) {
        QFile original(QString::fromLatin1(kFiles[i]));
        const QString copyPath = m_dir.filePath(QFile::decodeName(kFiles[i]).section('/', -1));
        QFile copy(copyPath);
        if (!original.open(QIODevice::ReadOnly) || !copy.open(QIODevice::WriteOnly))
            die("cannot copy the user database");
        QByteArray content = original.readAll();
        // Without a final newline, the new entry would run into the last existing one.
        if (!content.endsWith('\n'))
            content += '\n';
        copy.write(content + lines[i]);
        copy.close();
        copy.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                            QFile::ReadOther);
        if (::mount(QFile::encodeName(copyPath).constData(), kFiles[i], nullptr, MS_BIND,
                    nullptr) != 0)
            die("cannot bind the user database");
    }
}

ThrowawayUser::~ThrowawayUser()
{
    // MNT_DETACH removes the bind even while a program still has the file open.
    for (const char* file : kFiles)
        ::umount2(file, MNT_DETACH);
}

} // namespace lumvex::test
