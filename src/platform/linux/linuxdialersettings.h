#pragma once

#include <QString>
#include <QStringList>

namespace lumvex::platform {

// Where the Linux dialer finds its programs and keeps its files. The network service
// chooses these once, when it is started; no caller of the dialer can change them.
struct LinuxDialerSettings
{
    QString pppdPath = QStringLiteral("/usr/sbin/pppd");
    QString pptpPath = QStringLiteral("/usr/sbin/pptp");
    // xl2tpd runs the pppd it was built with (/usr/sbin/pppd), not pppdPath.
    QString xl2tpdPath = QStringLiteral("/usr/sbin/xl2tpd");
    QString modprobePath = QStringLiteral("/sbin/modprobe");
    // Root-only folder for the L2TP dials' files (one sub-folder per dial).
    QString runDirectory = QStringLiteral("/run/lumvex");
    // Where pppd writes ppp-<link name>.pid.
    QString pppPidDirectory = QStringLiteral("/run");
    QString sysfsRoot = QStringLiteral("/sys");
    // The whole environment of the programs started.
    QStringList environment{QStringLiteral("PATH=/usr/sbin:/usr/bin:/sbin:/bin"),
                            QStringLiteral("LC_ALL=C")};
    // A dial whose tunnel carries no IP by then fails with kDialErrorVpnFailed.
    int ipUpTimeoutMs = 30000;
    // How long the owner's destruction waits for each dial's programs to end politely.
    int shutdownWaitMs = 3000;
    // The L2TP client's UDP port; 0 (any free port) when it is taken.
    int l2tpPort = 1701;
};

} // namespace lumvex::platform
