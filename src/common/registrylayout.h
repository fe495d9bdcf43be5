#pragma once

#include <QString>

namespace lumvex::reglayout {

// The user's own key (under the current-user root) and its values.
inline const QString kUserKey = QStringLiteral("Software\\lumvexsoftclient");
inline const QString kSavePassword = QStringLiteral("savepassword"); // DWORD 0/1
inline const QString kSaveAutoDial = QStringLiteral("saveautodial"); // DWORD 0/1
inline const QString kSaveLang = QStringLiteral("savelang");         // SZ "0".."2"
inline const QString kUserName = QStringLiteral("username");         // SZ
inline const QString kPassword = QStringLiteral("password");         // BINARY protected (SZ: plain)
inline const QString kSelectDnsIndex = QStringLiteral("selectdnsindex");     // SZ "1".."6"
inline const QString kSelectDnsValue = QStringLiteral("selectdnsvalue");     // SZ "a.b.c.d,e.f.g.h"
inline const QString kTaskMinCheck = QStringLiteral("taskmincheck");         // DWORD 0/1
inline const QString kAclTime = QStringLiteral("acltime");                   // SZ seconds
inline const QString kAclCheck = QStringLiteral("aclcheck");                 // DWORD 0/1
inline const QString kShortcutName = QStringLiteral("shortcutname");         // SZ key name
inline const QString kShortcutKeyCheck = QStringLiteral("shortcutkeycheck"); // DWORD 0/1
inline const QString kAclDelCheck = QStringLiteral("acldelcheck");           // DWORD 0/1
inline const QString kRedialTime = QStringLiteral("redialtime");             // SZ seconds
inline const QString kRedialCheck = QStringLiteral("redialcheck");           // DWORD 0/1
inline const QString kStopLocalCheck = QStringLiteral("stoplocalcheck");     // DWORD 0/1

// The selection, saved in the user's key (read from the machine key where an older install
// left it there; see app/registrysavedselection.h).
inline const QString kAreaIndex = QStringLiteral("AREACombobox2"); // SZ decimal
inline const QString kLineIndex = QStringLiteral("IPCombobox2");   // SZ decimal, "-1" none

// The machine-wide key (under the local-machine root). The window, running as the user,
// only reads it. The L2TP first-use flag "ProhibitIpSec" belongs to the network service,
// which prepares L2TP.
inline const QString kMachineParentKey = QStringLiteral("\\SOFTWARE\\");
inline const QString kMachineSubKey = QStringLiteral("lumvexsoftclient");
inline const QString kMachineKey = QStringLiteral("\\SOFTWARE\\lumvexsoftclient");

} // namespace lumvex::reglayout
