#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace lumvex::platform {

// Durable storage for one small record (the network journal).
//
// Contract:
// - acquire() makes this process the record's only user among running instances; it
//   holds until the object is destroyed or the process ends (also by a crash). False
//   when another live process holds it (heldElsewhere() then tells so) or the store
//   cannot be opened at all; the other calls then do nothing and fail.
// - read(): the stored bytes, std::nullopt when nothing is stored or it cannot be read
//   (readFailed() tells which).
// - write() replaces the record atomically: after a crash at any point, read() gives
//   either the old or the new bytes, never a mixture. remove() deletes it.
// - append() adds bytes at the end of the stored record and returns once they are on
//   disk; after a crash read() gives the old bytes followed by a prefix of the new ones.
//   One that fails leaves the old bytes. A store that cannot append returns false, and
//   the caller writes the whole record instead.
// - setAside() moves an unreadable record out of the way, keeping it for inspection, and
//   returns where it went (empty when it could not).
// - lastError(): why the last write() or remove() failed, for the user and the log.
// - The snapshot calls keep a second, simpler record beside the first, with the same
//   rules as write(), read() and remove(); a store without one keeps nothing.
class JournalStore
{
public:
    virtual ~JournalStore() = default;
    virtual bool acquire() = 0;
    virtual bool heldElsewhere() const = 0;
    virtual std::optional<QByteArray> read() = 0;
    virtual bool readFailed() const = 0;
    virtual bool write(const QByteArray& bytes) = 0;
    virtual bool append(const QByteArray&) { return false; }
    virtual bool remove() = 0;
    virtual QString setAside() = 0;
    virtual QString lastError() const { return {}; }
    virtual bool writeSnapshot(const QByteArray&) { return false; }
    virtual std::optional<QByteArray> readSnapshot() { return std::nullopt; }
    virtual bool removeSnapshot() { return true; }
};

} // namespace lumvex::platform
