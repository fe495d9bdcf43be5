#pragma once

#include "platform/dialer.h"
#include "platform/linux/childprocess.h"
#include "platform/linux/linuxdialersettings.h"
#include "platform/linux/pppdstatus.h"
#include "platform/linux/pppoptions.h"
#include "platform/linux/privatexl2tpd.h"
#include "platform/linux/tunnelroutes.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>

namespace lumvex::platform {

// One dial, from its start to its end: pppd (PPTP) or a private xl2tpd with its pppd
// (L2TP), the log they print, the tunnel's routes and the dial's files. The state moves
// from progress values to kDialStateConnected, and ends as an error number or
// kDialStateDisconnected; once ended nothing of the dial is left on the machine.
//
// A PPTP dial is "PPTP first": when its pppd ends before the link is up for a reason
// other than the authentication or a hang-up (ShouldDialL2tpAfterPptp), and xl2tpd is
// installed, the same dial goes on with L2TP to the same address, with the same
// credentials and preset; its log says so, and its outcome is then the L2TP attempt's.
// The ip-up deadline counts from the dial's start, for both attempts together.
class DialSession final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DialSession)

public:
    DialSession(const LinuxDialerSettings& settings, RouteTable& routes, quint32 handle,
                const DialEntry& entry, QObject* parent = nullptr);
    ~DialSession() override;

    // Starts the dial with the server's checked IPv4 address; an error ends it at once.
    void begin(const QString& serverIPv4);
    // Ends the dial before any process ran (address lookup failed, ...).
    void fail(int error);

    quint32 handle() const { return m_handle; }
    const QString& entryName() const { return m_entry.name; }
    int state() const { return m_state; }
    bool ended() const { return m_ended; }
    TunnelInfo tunnel() const;
    TrafficCounters counters() const;
    void resetCounters();
    // What pppd (and pptp or xl2tpd) printed, its first kMaxDialLogLines lines.
    const QStringList& log() const { return m_log; }
    // Ends the dial: SIGTERM, at most waitMs, then SIGKILL; routes and files go.
    void hangUp(int waitMs);

Q_SIGNALS:
    void finished(quint32 handle, int state);

private:
    int startChild(const QString& program, const QStringList& arguments, int missingError);
    int startPppd();
    int startXl2tpd();
    int openOutputPipe();
    int passwordPipe(int* readEnd);
    void watch();
    void readOutput();
    void handleLine(const QString& line);
    void processEnded();
    void pppdEnded(int exitStatus);
    // A PPTP dial that failed before its link came up goes on with L2TP.
    void dialL2tpInstead(int pptpState);
    // A line of the dial's log (the programs' lines and the dialer's own).
    void note(const QString& line);
    void ipUp();
    void finish(int state);
    void stopProcesses(int waitMs);
    void recordChild();
    void removeFiles();
    QString pppPidFile() const;
    std::optional<quint64> readCounter(const char* name) const;

    const LinuxDialerSettings& m_settings;
    quint32 m_handle;
    DialEntry m_entry;
    PppRun m_run;
    PppFacts m_facts;
    TunnelRoutes m_routes;
    PrivateXl2tpd m_xl2tpd;
    std::unique_ptr<ChildProcess> m_process;
    std::unique_ptr<QSocketNotifier> m_outputNotifier;
    std::unique_ptr<QSocketNotifier> m_exitNotifier;
    int m_outputFd = -1;
    QByteArray m_pending;
    QStringList m_log;
    QTimer m_ipUpTimer;
    int m_state = kDialStateOpenPort;
    bool m_ended = false;
    bool m_hangingUp = false;
    quint64 m_sentBase = 0;
    quint64 m_receivedBase = 0;
};

} // namespace lumvex::platform
