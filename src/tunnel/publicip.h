#pragma once

#include "backend/hosts.h"
#include "backend/publicaddress.h"
#include "common/messagepresenter.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

namespace lumvex {

class ConnectionController;

// What the public address check shows, as English and Simplified Chinese pairs
// (Traditional is converted from the Simplified text when shown).
namespace publiciptext {
extern const MessageText kFetching;
extern const MessageText kPrefix;
extern const MessageText kUnchanged;
extern const MessageText kNoReply;
extern const MessageText kHistoryTitle;
extern const MessageText kCopy;
extern const MessageText kClose;
} // namespace publiciptext

// One public address a connection had.
struct PublicIpRecord
{
    QString address;
    QString lineName;
    QDateTime time;
};

// "yyyy-MM-dd hh:mm:ss  line  address", one record as the history window lists and copies
// it.
QString PublicIpHistoryLine(const PublicIpRecord& record);

// The main window as the public address check sees it.
class PublicIpView
{
public:
    virtual ~PublicIpView() = default;
    // The line the connection was made to.
    virtual QString lineSelectorText() const = 0;
    // The status area's public address field; red for no answer or an unchanged address.
    // An empty text empties it.
    virtual void setPublicIpText(const QString& text, bool red) = 0;
};

// Which public address a connection gives the user. Each time a connection comes up
// (connect, IP change, redial) it asks the discovery service through the tunnel which
// address the request came from, without waiting, and shows the answer in the status
// area (while it asks, that it is asking). When an IP change ends at the address the
// connection had before the change, it says that the address did not change. The last
// kHistoryLimit addresses found are kept in memory with line name and time.
//
// The answer of a connection that has ended meanwhile is dropped; when the connection ends
// the field is emptied.
class PublicIpController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PublicIpController)
public:
    static constexpr int kHistoryLimit = 20;

    struct Dependencies
    {
        PublicIpView& view;
        Messages messages;
        // The check hosts that are asked.
        Hosts hosts;
        // The local address the question is sent from (see Dialer::tunnelSourceAddress);
        // empty or unset: the routing table decides.
        std::function<QString()> sourceAddress;
        // Unset: the system's local time.
        std::function<QDateTime()> clock;
        int timeoutMs = kPublicAddressTimeoutMs;
    };

    PublicIpController(Dependencies deps, ConnectionController& connection,
                       QObject* parent = nullptr);
    ~PublicIpController() override;

    // Oldest first.
    const QList<PublicIpRecord>& history() const { return m_history; }
    // The address of the live connection; empty while none is known.
    QString currentAddress() const { return m_current; }
    // The history as text, a line per record, oldest first.
    QString historyText() const;

public Q_SLOTS:
    void connectionUp();
    void ipChangeStarting();
    // The user connects (or a drop is redialled): an IP change that did not get through
    // is over, and the next address is not compared with the one before it.
    void userConnecting();
    void connectionDown();

Q_SIGNALS:
    // A question ended for the live connection: the address, "" when there was no answer.
    void addressFound(const QString& address);
    void historyChanged();

private:
    void answerArrived(quint64 generation, const QString& lineName, const QString& address);
    // The question still running (its requests) is abandoned.
    void abandonQuestion();

    Dependencies m_deps;
    // Owns the requests of the question running; null when none runs.
    QObject* m_question = nullptr;
    // Counts connections that came up or ended: an answer for an older one is dropped.
    quint64 m_generation = 0;
    QString m_current;
    // The address before the IP change under way; an empty one compares with nothing.
    QString m_beforeChange;
    bool m_changeUnderWay = false;
    QList<PublicIpRecord> m_history;
};

} // namespace lumvex
