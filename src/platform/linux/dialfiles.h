#pragma once

#include <QByteArray>
#include <QString>
#include <sys/types.h>

namespace lumvex::platform {

// Small file and process helpers of the dialer.

// Writes a file only its owner (root) can read, created afresh (an old one is replaced).
bool WritePrivateFile(const QString& path, const QByteArray& content);
// Makes a folder only its owner can enter, or checks and tightens an existing one that
// belongs to us. False when it cannot be ours.
bool MakePrivateDir(const QString& path);
// `wanted` when that UDP port is free, otherwise 0 (any free port).
int FreeUdpPort(int wanted);
// Whether a process exists and is not a zombie.
bool ProcessAlive(pid_t pid);
// The process id on the first line of a pid file; 0 when there is none.
pid_t ReadPidFile(const QString& path);

// The folder of one dial's own files in `runDirectory` (dial-<handle>): pppd's user options,
// and for L2TP its private xl2tpd's files.
QString DialDirectory(const QString& runDirectory, quint32 handle);
// The pid file in `runDirectory` of the program a dial runs (pppd or xl2tpd), written when
// it starts and removed when it has ended: child-<handle>.pid.
QString ChildPidFile(const QString& runDirectory, quint32 handle);
// Ends what a service that was killed left behind, before any dial of its successor:
// every process named by a child pid file in `runDirectory` that still leads its own
// session (as the dialer starts them), with its whole process group (SIGTERM, then SIGKILL
// after `waitMs`); the pid files, every dial folder in `runDirectory` and the pid files of
// our links in `pppPidDirectory` whose process is gone. The number of processes ended.
int EndStaleDials(const QString& runDirectory, const QString& pppPidDirectory, int waitMs);

} // namespace lumvex::platform
