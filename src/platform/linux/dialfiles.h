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

} // namespace lumvex::platform
