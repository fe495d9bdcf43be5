#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace lumvex::test {

// A private session bus and an unlocked keyring offering the Secret Service, in temporary
// folders. start() points this process's HOME, XDG folders and session bus address at
// them, so nothing of the real user's session is touched. The bus has no service
// activation: only what the fixture starts is on it. Everything started is stopped when
// the fixture goes away.
class KeyringFixture
{
public:
    KeyringFixture() = default;
    ~KeyringFixture();
    KeyringFixture(const KeyringFixture&) = delete;
    KeyringFixture& operator=(const KeyringFixture&) = delete;

    // False, with the reason, when the bus or the keyring cannot be started.
    bool start(QString* why);

    // The keyring keeps its bus name but answers nothing until resumed.
    void pauseKeyring();
    void resumeKeyring();
    // The Secret Service goes away.
    void stopKeyring();

    // $XDG_DATA_HOME as set by start().
    QString dataHome() const { return m_dir.filePath(QStringLiteral("data")); }

    static constexpr int kStartWaitMs = 5000;

private:
    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_keyring;
};

} // namespace lumvex::test
