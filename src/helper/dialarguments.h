#pragma once

#include "helper/argumentcheck.h"
#include "platform/dialer.h"

#include <QByteArray>
#include <QString>

// The checks of the dial methods' arguments, as hostile as those of argumentcheck.h. The
// server address stays text here: the dialer itself lets only a dotted IPv4 address reach
// a command line (the window resolves a host name; the service never looks one up) and
// refuses anything else with kDialErrorBadAddress when the dial is started. No error text
// ever quotes a password or a user name.
namespace lumvex::helper {

inline constexpr int kMaxEntryNameLength = 256;     // the classic entry name limit
inline constexpr int kMaxServerAddressLength = 253; // the longest DNS name
inline constexpr int kMaxUserNameBytes = 255;       // what pppd takes
inline constexpr int kMaxPasswordBytes = 255;       // pppd's secret, less its terminator

// An entry as WriteDialEntry takes it; the password comes as UTF-8 bytes.
struct DialEntryArguments
{
    QString name;
    QString serverAddress;
    uint device = 0;
    QString userName;
    QByteArray password;
    uint security = 0;
};

// An entry name: 1..kMaxEntryNameLength characters, not only blanks, no control
// characters.
Checked<QString> CheckEntryName(const QString& name);

// The whole entry: the name as above; a server address of at most kMaxServerAddressLength
// characters without control characters; a known device kind and security preset; a user
// name of at most kMaxUserNameBytes (UTF-8) without control characters; a password of at
// most kMaxPasswordBytes of valid UTF-8 without NUL.
Checked<platform::DialEntry> CheckDialEntry(const DialEntryArguments& args);

// A hang-up's wait: 0..netservice::kMaxHangUpWaitMs.
Checked<int> CheckHangUpWait(int waitMs);

// The entry for the log: name, server, kind, preset and user; never the password.
QString DescribeEntry(const platform::DialEntry& entry);

// A user name as the log shows it: the first hex digits of its SHA-256, never the name.
inline constexpr int kLoggedUserHashChars = 8;
QString LoggedUserName(const QString& userName);

} // namespace lumvex::helper
