#pragma once

#include "platform/linux/linuxdialersettings.h"
#include "platform/linux/pppoptions.h"

#include <QString>
#include <QStringList>
#include <sys/types.h>

namespace lumvex::platform {

// The xl2tpd an L2TP dial starts for itself, and its files in the dial's folder (DialDirectory):
// the configuration, an empty secrets file, the control FIFO, the pid file and the options
// of the pppd it runs. Nothing is shared with a system xl2tpd: the folder and FIFO are the
// dial's own, and the UDP port is the L2TP port only while that is free (else an ephemeral
// one), so a system xl2tpd on 1701 keeps running as it was.
class PrivateXl2tpd
{
public:
    PrivateXl2tpd(const LinuxDialerSettings& settings, quint32 handle);

    // Writes the folder for a dial of `run` and returns xl2tpd's arguments; empty when the
    // folder cannot be made ours.
    QStringList prepare(const PppRun& run) const;
    // The pppd that `xl2tpd` (this dial's xl2tpd) started, until it has ended; 0 otherwise.
    // The one in the pid file counts as ours only while its options file is in our folder.
    pid_t pppd(const QString& pppPidFile, pid_t xl2tpd) const;

private:
    QString path(const char* name) const;
    bool isOurs(pid_t pid) const;

    const LinuxDialerSettings& m_settings;
    QString m_directory;
};

} // namespace lumvex::platform
