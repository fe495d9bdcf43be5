#pragma once

#include "platform/journalstore.h"

namespace lumvex::platform {

// The journal record as one file in a folder (normally the machine folder of the
// settings store, /var/lib/lumvex), owned through an exclusive lock on a second file
// there; the kernel drops the lock when the process ends, however it ends.
class FileJournalStore final : public JournalStore
{
public:
    static inline const QString kFileName = QStringLiteral("network-journal.json");
    static inline const QString kLockFileName = QStringLiteral("network-journal.lock");
    static inline const QString kDamagedFileName = QStringLiteral("network-journal.damaged");
    static inline const QString kSnapshotFileName = QStringLiteral("network-snapshot.json");

    explicit FileJournalStore(const QString& folder);
    ~FileJournalStore() override;
    FileJournalStore(const FileJournalStore&) = delete;
    FileJournalStore& operator=(const FileJournalStore&) = delete;

    QString filePath() const;

    bool acquire() override;
    bool heldElsewhere() const override { return m_heldElsewhere; }
    std::optional<QByteArray> read() override;
    bool readFailed() const override { return m_readFailed; }
    bool write(const QByteArray& bytes) override;
    bool append(const QByteArray& bytes) override;
    bool remove() override;
    QString setAside() override;
    QString lastError() const override { return m_lastError; }
    bool writeSnapshot(const QByteArray& bytes) override;
    std::optional<QByteArray> readSnapshot() override;
    bool removeSnapshot() override;

private:
    bool failed();
    QString snapshotPath() const;

    QString m_folder;
    int m_lockFd = -1;
    bool m_heldElsewhere = false;
    bool m_readFailed = false;
    QString m_lastError;
};

} // namespace lumvex::platform
