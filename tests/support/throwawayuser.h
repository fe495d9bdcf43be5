#pragma once

#include <QString>
#include <QTemporaryDir>
#include <sys/types.h>

namespace lumvex::test {

// A user that exists only for this test process and what it starts: an entry in copies of
// /etc/passwd and /etc/group bound over the machine's in the process's private mount
// namespace (so polkitd and the bus see the name; nothing of the machine changes), with a
// home folder of its own. Construct it before the programs that must know the user start.
// Needs root.
class ThrowawayUser
{
public:
    static constexpr uid_t kUid = 61734;
    static inline const QString kName = QStringLiteral("lumvextest");

    ThrowawayUser();
    ~ThrowawayUser();
    ThrowawayUser(const ThrowawayUser&) = delete;
    ThrowawayUser& operator=(const ThrowawayUser&) = delete;

    QString home() const { return m_home; }

private:
    QTemporaryDir m_dir;
    QString m_home;
};

} // namespace lumvex::test
