#pragma once

#include "common/messagepresenter.h"
#include "platform/dialer.h"

#include <QString>
#include <QtGlobal>

namespace lumvex {

// What the connection shows: status texts, messages and the traffic line, as English and
// Simplified Chinese pairs (Traditional is converted from the Simplified text when shown).
namespace connectiontext {

// Connect command.
extern const MessageText kClearingBrowser;
// Shown in every language as it stands.
extern const QString kAccountExpired;
extern const MessageText kEntryMissing;
extern const MessageText kConnectingPanel;
extern const MessageText kConnectingStatus;
extern const MessageText kLinePrefix;
extern const MessageText kL2tpUnsupported;
extern const MessageText kL2tpFirstUse;
extern const MessageText kL2tpPreparing;
extern const MessageText kPoorNetwork;
extern const MessageText kLineQueryFailed;
extern const MessageText kDialNotStartedPrefix;

// Connection monitor.
extern const MessageText kConnectedStatus;
extern const MessageText kConnectedPanel;
extern const MessageText kDialErrorPrefix;
extern const MessageText kDialTimedOut;
extern const MessageText kNoticeUserPrefix;

// Disconnect.
extern const MessageText kDisconnecting;
extern const MessageText kDisconnectedPanel;
extern const MessageText kDisconnectedStatus;

// Heartbeat endings.
extern const MessageText kEndedStatus;

// A connection that went down by itself.
extern const MessageText kDroppedStatus;
extern const MessageText kDroppedBalloonTitle;
extern const MessageText kDroppedBalloonText;

// IP change.
extern const MessageText kReadyForNextLine;
extern const MessageText kChangingTooOften;

} // namespace connectiontext

// What to try when a dial cannot be set up or does not start: the message's first line,
// then, for an error that names its cause (setup causes below), the advice for that cause;
// for any other error, the checks of this machine in turn: the network service, the dial
// programs and the server's ports of the device dialled. Both end with the connection log.
MessageText TroubleshootingAdvice(int error, platform::DeviceKind device);
// Whether the error names a cause on this machine that the user can mend (the network
// service absent, refusing this user or without rights; pppd, pptp or xl2tpd missing).
bool IsSetupCause(int error);

// The text for a dial error number (602..1000): one of five by the number.
MessageText DialErrorMessage(int code);
// "Error:" + code + " " + the text for the code; prefix and text each in the language.
QString DialErrorStatus(int languageCode, int code);
// A dial that did not start: "Error cole:" + code + "-" + the dialer's error text (as it
// stands, in every language).
QString DialNotStartedStatus(int languageCode, int code, const QString& errorText);
// "Line:" + the line's name; only the fixed part is in the language.
QString LineStatus(int languageCode, const QString& lineName);
// The connected notice: "UserName:" + user name, a line feed, the account summary.
QString ConnectedNotice(int languageCode, const QString& userName, const QString& summary);

// An account ending that the heartbeat reports. The Traditional message is converted from
// its own source text, which for two of them differs from the Simplified message.
struct AccountEndingMessage
{
    QString english;
    QString simplified;
    QString traditionalSource;
};
QString LocalizeEnding(int languageCode, const AccountEndingMessage& message);
extern const AccountEndingMessage kOverLimitMessage;
extern const AccountEndingMessage kExpiredMessage;
extern const AccountEndingMessage kUsedUpMessage;

// Kilobytes of a byte count (1000 bytes each, rounded to the nearest).
quint64 Kilobytes(quint32 bytes);
// "hh:nn:ss" of a duration; whole days are dropped.
QString OnlineTimeText(qint64 ms);
// "Data:" sent "KB/" received "KB  Time:" online time, in the language.
QString TrafficText(int languageCode, quint32 sentBytes, quint32 receivedBytes, qint64 onlineMs);

} // namespace lumvex
