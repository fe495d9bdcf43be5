#pragma once

#include "netlab.h"
#include "platform/linux/linuxdialersettings.h"
#include "realservers.h"

#include <QJsonObject>
#include <QList>
#include <QTemporaryDir>
#include <memory>

namespace lumvex::test {

// A place to dial for real with the stand-in pppd: the NetLab network (the server
// 203.0.113.10 behind the gateway 10.77.0.1), entered by the calling thread; a private
// mount namespace for the process with a sysfs that shows the lab's interfaces; folders
// for the dialer's run files and pppd's pid files; and the stand-in's script and records.
// The stand-in's tunnel addresses are kLocal and kRemote. Needs root.
//
// In the real-stack mode (RealStackEnabled()) the lab dials with the real pppd, pptp and
// xl2tpd instead, against RealServers in the gateway (the same tunnel addresses, and
// 198.18.7.7 beyond the tunnel): the stand-in's script is mostly not used (setScript()),
// records() are the servers' accepted logins and dropLinks() kills the servers' sessions.
class DialLab
{
public:
    static inline const QString kLocal = QStringLiteral("10.98.0.2");
    static inline const QString kRemote = QStringLiteral("10.98.0.1");

    explicit DialLab(const QString& tag);
    ~DialLab();
    DialLab(const DialLab&) = delete;
    DialLab& operator=(const DialLab&) = delete;

    NetLab& net() { return *m_net; }
    // Settings that run the stand-in as pppd (and as pptp, which it never starts).
    platform::LinuxDialerSettings settings() const;
    // Replaces the stand-in's script ("key=value" lines; see standinpppd/main.cpp). With
    // the real stack, "outcome=auth-fail" and "outcome=silent" have the servers refuse
    // every login or fall silent, and the rest of the script is not used.
    void setScript(const QStringList& lines);
    // What each stand-in run recorded, oldest first.
    QList<QJsonObject> records() const;
    // Files left in the run folder and pppd pid files left in the pid folder (with the
    // real stack: /run, where the real pppd writes them).
    QStringList leftoverFiles() const;
    // Loses the link of every connected stand-in run at once, as a peer that stops
    // answering does (see standinpppd/main.cpp); the number of runs told.
    int dropLinks() const;
    // In the real-stack mode, lets `user` log in with `password` on the real servers.
    void addAccount(const QString& user, const QString& password);
    // Dial programs still running: the stand-in runs recorded (their pids), or in the
    // real-stack mode the pppd, pptp and xl2tpd in the lab's client ("pid name").
    QStringList runningPrograms() const;
    // The real servers (real-stack mode only; null otherwise).
    RealServers* servers() const { return m_servers.get(); }
    // Whether an interface of that name exists in the lab's client.
    bool hasInterface(const QString& name) const;
    QString scriptPath() const;

    static QString standinPath();
    // Puts the stand-in where xl2tpd runs pppd from (/usr/sbin/pppd), in this process's
    // private mount namespace only.
    static void bindStandinAsSystemPppd();

private:
    std::unique_ptr<NetLab> m_net;
    std::unique_ptr<RealServers> m_servers;
    QTemporaryDir m_dir;
    QString m_sysfs;
};

// Gives the process (its main thread) a private mount namespace, once.
void EnterPrivateMountNamespace();

} // namespace lumvex::test
