#pragma once

#include "platform/dataprotection.h"
#include "platform/linux/sealedbox.h"

#include <QString>
#include <optional>

namespace lumvex::platform {

// Protection of the user's secrets with a per-user random key.
//
// The key lives in the user's Secret Service (through QtKeychain, entry "protection-key"
// of the service named below). When no Secret Service answers within kSecretServiceWaitMs
// (none running, locked, hung), the key lives instead in "protection.key" in the key
// folder, a 0600 file in a 0700 folder. A blob records which of the two keys sealed it, so
// one sealed with the key file still opens after the Secret Service comes back. Once the
// Secret Service failed to answer, this object does not ask it again: one login window
// never waits for it more than once.
//
// Call from the thread that runs the application's event loop: while waiting for the
// Secret Service it runs a local event loop that dispatches everything but user input.
class KeyringProtection final : public DataProtection
{
public:
    static constexpr int kSecretServiceWaitMs = 2000;

    struct Settings
    {
        QString keyFolder;                          // where the fallback key file lives
        QString service = QStringLiteral("lumvex"); // Secret Service entry's service name
        int waitMs = kSecretServiceWaitMs;          // longest wait for the Secret Service
    };

    explicit KeyringProtection(Settings settings);
    ~KeyringProtection() override;

    std::optional<QByteArray> protect(const QByteArray& plain) override;
    std::optional<QByteArray> unprotect(const QByteArray& blob) override;

private:
    std::optional<QByteArray> secretServiceKey(bool create);
    std::optional<QByteArray> keyFileKey(bool create);

    Settings m_settings;
    std::optional<QByteArray> m_serviceKey;
    std::optional<QByteArray> m_fileKey;
    bool m_serviceUnavailable = false;
};

// "$XDG_DATA_HOME/lumvex", or "~/.local/share/lumvex".
QString DefaultKeyFolder();

} // namespace lumvex::platform
