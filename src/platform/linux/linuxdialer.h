#pragma once

#include "platform/dialer.h"
#include "platform/linux/linuxdialersettings.h"
#include "platform/routetable.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <map>
#include <memory>

namespace lumvex::platform {

class DialSession;

// The dialer over pppd, pptp and xl2tpd (see DialSession for one dial). Runs as root (the
// network service) on a thread with an event loop; the tunnel's routes go through the
// route table it is given. Destroying it hangs up every dial. Its entries come checked:
// the service checks every argument at its boundary (helper/dialarguments.h), and only
// the server address is checked again here, where it reaches a command line.
//
// The password of an entry is kept until a dial started from it has ended (connected
// dials no longer hold it either); the entry stays, without it, until it is written again
// or deleted.
class LinuxDialer final : public QObject, public Dialer
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinuxDialer)

public:
    LinuxDialer(LinuxDialerSettings settings, RouteTable& routes, QObject* parent = nullptr);
    ~LinuxDialer() override;

    int writeEntry(const DialEntry& entry) override;
    bool entryExists(const QString& name) override;
    QString entryServerAddress(const QString& name) override;
    int deleteEntry(const QString& name) override;
    DialStart startDial(const QString& entryName) override;
    DialStatus dialStatus(quint32 handle) override;
    QString lastErrorText() override;
    TunnelInfo tunnel(quint32 handle) override;
    TrafficCounters counters(quint32 handle) override;
    void resetCounters(quint32 handle) override;
    int hangUp(quint32 handle, int waitMs) override;
    ActiveConnection activeConnection() override;
    QStringList dialLog(quint32 handle, int from) override;
    int prepareL2tp() override;

    const LinuxDialerSettings& settings() const { return m_settings; }

private:
    DialSession* session(quint32 handle) const;
    void sessionFinished(quint32 handle, int state);
    void dropOldSessions();
    int startError(int error);

    const LinuxDialerSettings m_settings;
    RouteTable& m_routes;
    QHash<QString, DialEntry> m_entries; // by lower-case name
    QSet<QString> m_dialledEntries;      // entries whose password a dial has taken
    std::map<quint32, std::unique_ptr<DialSession>> m_sessions;
    quint32 m_nextHandle = 1;
    QString m_lastError;
};

} // namespace lumvex::platform
