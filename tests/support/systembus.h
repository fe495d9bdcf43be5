#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace lumvex::test {

// A private system bus for tests of the network service: dbus-daemon with a configuration
// of type system (the machine's default policy) that includes the machine's bus policies
// (/usr/share/dbus-1/system.d) and the service's own (packaging/), listening in a
// temporary folder that every user can reach. The bus starts the service on demand from
// an activation file naming `serviceCommand` (none when empty: "not installed").
//
// With `polkitRules`, the machine's polkitd runs on the bus too, seeing the service's
// polkit actions (packaging/) and only the given rules, through a private mount
// namespace: nothing of the machine's own folders changes. polkitRunning() tells whether
// it came up.
//
// The service's standard error goes to the bus's, which log() collects. Needs root.
class SystemBus
{
public:
    struct Options
    {
        QStringList serviceCommand;
        QByteArray polkitRules; // JavaScript; empty: no polkitd
    };

    explicit SystemBus(const Options& options);
    ~SystemBus();
    SystemBus(const SystemBus&) = delete;
    SystemBus& operator=(const SystemBus&) = delete;

    QString address() const { return m_address; }
    bool polkitRunning() const { return m_polkitRunning; }
    // A new connection to the bus, for the test process itself.
    QDBusConnection connect(const QString& connectionName) const;
    // The environment of a process that is to find this bus as its system bus.
    QProcessEnvironment environment() const;
    // Everything the bus and the programs it started wrote to standard error so far.
    QString log() const;
    // Prints log() when the running test function failed, or always with
    // LUMVEX_SHOW_SERVICE_LOG set: what the service changed for whom.
    void showLogAfterFailure() const;
    // The process id of the owner of `name`, 0 when nobody owns it.
    uint ownerPid(const QString& name) const;
    // Adds a file of polkit rules beside the first; polkitd reads it again and says its
    // rules changed (its Changed signal).
    bool addPolkitRules(const QString& fileName, const QByteArray& rules);
    // A folder every user can read, for programs that run as another user.
    QString sharedFolder() const { return m_dir.path(); }

    // The folder with the service's packaging files (bus policy, polkit actions).
    static QString PackagingFolder();

private:
    bool startPolkit(const QByteArray& rules);

    QTemporaryDir m_dir;
    QString m_address;
    QProcess m_daemon;
    QProcess m_polkit;
    bool m_polkitRunning = false;
};

} // namespace lumvex::test
