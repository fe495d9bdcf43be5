/*
 * Keeps the journal record in a public byte array, so that a test can preset the content, make
 * writes fail or pretend that another instance holds it, and then inspect the result.
 */
#pragma once

#include "platform/journalstore.h"

#include <QStringList>

namespace lumvex::platform {

// The journal record in memory. `ownedElsewhere` stands for another live instance.
class MemoryJournalStore final : public JournalStore
{
public:
    std::optional<QByteArray> bytes;
    QByteArray setAsideBytes;
    bool ownedElsewhere = false;
    bool failWrites = false;
    int writes = 0;

    bool acquire() override { return !ownedElsewhere; }
    bool heldElsewhere() const override { return ownedElsewhere; }
    std::optional<QByteArray> read() override { return bytes; }
    bool readFailed() const override { return false; }
    bool write(const QByteArray& b) override
    {
        // A failed write leaves the previous record and the count of writes untouched.
        if (failWrites)
            return false;
        bytes = b;
        ++writes;
        return true;
    }
    bool remove() override
    {
        bytes.reset();
        return true;
    }
    QString setAside() override
    {
        // Moves the record out, so the next read finds none. With no record, an earlier set-aside
        // copy is replaced by empty bytes.
        setAsideBytes = bytes.value_or(QByteArray());
        bytes.reset();
        return QStringLiteral("memory:set-aside");
    }
};

} // namespace lumvex::platform
