#pragma once

#include "tunnel/connectionphase.h"

#include <QString>

namespace lumvex {

// What the tray icon tells: nothing connected, a connect under way, the tunnel up, or the
// local network lock holding with no tunnel (the machine cannot reach the internet).
enum class TrayState { Disconnected, Connecting, Connected, Locked };

// The tray's state from where the connection stands and whether the local network lock is
// in force (its default routes removed). A lock shows only while no tunnel is up or being
// made: while one is, its own state says more.
TrayState DecideTrayState(ConnectionPhase phase, bool lockInForce);

// What the tray's tooltip is made of, as the status area shows it.
struct TrayFacts
{
    QString title;         // the window's caption
    QString line;          // the line the connection was made to, with its prefix
    QString publicAddress; // with its prefix; empty while none is known
    qint64 onlineMs = -1;  // negative while not known
    // The caption of the lock's option, as the window shows it now.
    QString lockOptionCaption;
};

// Connected: the title, the line, the public address and the online time, a line each
// (those not known yet left out). Locked: the title, the lock's heading and how to leave
// it. Otherwise the title alone.
QString TrayToolTip(int languageCode, TrayState state, const TrayFacts& facts);

// The lock holding with no tunnel: a heading, and what it means and how to leave it (the
// option's caption quoted as given).
QString LockHeading(int languageCode);
QString LockAdvice(int languageCode, const QString& lockOptionCaption);

} // namespace lumvex
