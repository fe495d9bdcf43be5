#pragma once

#include "platform/journalstore.h"

#include <QStringList>

namespace lumvex::platform {

// The journal record in memory. `ownedElsewhere` stands for another live instance;
// `failSnapshotWrites` for a snapshot that does not fit where the record still does.
class MemoryJournalStore final : public JournalStore
{
public:
    std::optional<QByteArray> bytes;
    QByteArray setAsideBytes;
    bool ownedElsewhere = false;
    std::optional<QByteArray> snapshot;
    bool failWrites = false;
    bool failSnapshotWrites = false;
    int writes = 0;
    int appends = 0;

    bool acquire() override { return !ownedElsewhere; }
    bool heldElsewhere() const override { return ownedElsewhere; }
    std::optional<QByteArray> read() override { return bytes; }
    bool readFailed() const override { return false; }
    bool write(const QByteArray& b) override
    {
        if (failWrites)
            return false;
        bytes = b;
        ++writes;
        return true;
    }
    bool append(const QByteArray& b) override
    {
        if (failWrites || !bytes)
            return false;
        bytes->append(b);
        ++appends;
        return true;
    }
    bool remove() override
    {
        bytes.reset();
        return true;
    }
    bool writeSnapshot(const QByteArray& b) override
    {
        if (failWrites || failSnapshotWrites)
            return false;
        snapshot = b;
        return true;
    }
    std::optional<QByteArray> readSnapshot() override { return snapshot; }
    bool removeSnapshot() override
    {
        snapshot.reset();
        return true;
    }
    QString setAside() override
    {
        setAsideBytes = bytes.value_or(QByteArray());
        bytes.reset();
        return QStringLiteral("memory:set-aside");
    }
};

} // namespace lumvex::platform
