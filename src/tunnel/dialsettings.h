#pragma once

#include "platform/dialer.h"
#include "tunnel/dialplan.h"

#include <QDateTime>
#include <QString>

namespace lumvex {

// The settings of one dial that follow from the plan, the user's choices and the clock.

// How the dial credentials come about, by server kind.
struct KindCredentials
{
    enum class Source {
        Account,       // "1": the account's own name and password
        Realm,         // "3".."7": "quintelo0" + kind + "\" + account name, account password
        Authorisation, // any other kind: the back end's ipcheck decides
    };
    Source source = Source::Authorisation;
    QString userName; // empty for Authorisation
    QString password;
};
KindCredentials CredentialsForKind(const QString& kind, const QString& accountName,
                                   const QString& accountPassword);

// Whether the dial needs L2TP readiness first: mode two chosen on a line that offers both
// protocols, or a line that offers L2TP only.
bool NeedsL2tpReadiness(bool l2tpChosen, const QString& proto);

struct DeviceChoice
{
    platform::DeviceKind kind = platform::DeviceKind::Pptp;
    QString name; // the device's name in the language: "WAN Miniport (PPTP)" and so on
    bool operator==(const DeviceChoice&) const = default;
};
// PPTP for mode one on a line that offers both protocols, or for a PPTP-only line; L2TP
// otherwise.
DeviceChoice ChooseDevice(int languageCode, bool pptpChosen, const QString& proto);

// Enhanced encryption applies to PPTP only; every L2TP dial is compatible.
platform::SecurityPreset SecurityPresetFor(bool strongEncryption, platform::DeviceKind device);

// Entry name: month and day with two digits, hour, minute and second without leading
// zeros, milliseconds with at least two digits ("mmddhnszz").
QString EntryNameAt(const QDateTime& time);
// Connection identifier: the four-digit year, the entry name, then 8 random digits.
QString ConnectionIdAt(const QDateTime& time, const RandomBelow& random);

} // namespace lumvex
