#pragma once

#include "common/appstate.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace lumvex {

// The steps of the current and the last few dials, for the connection log window and for
// the operator's support: what the connect command did, the dialer's progress and errors,
// the route and DNS changes, the reports to the back end, disconnects and drops.
//
// Each dial is a block that begins with its connect command; lines written while no dial
// has begun yet go into a block of their own. Only the newest kKeptDials blocks are kept.
// Every line is stamped with the time it was written and scrubbed before it is kept:
// the secrets given to addSecret (the dial passwords) and the value of a "password=" or
// "secret:" option never reach the log. The log is in English whatever the window language:
// it is meant to be sent to support.
//
// User-interface thread only.
class ConnectionLog final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConnectionLog)

public:
    static constexpr int kKeptDials = 5;
    // A secret shorter than this is not searched for in the lines: one or two characters
    // would blank out ordinary words.
    static constexpr int kShortestSecret = 3;
    static inline const QString kHidden = QStringLiteral("********");

    // `clock` empty: the system's local time.
    explicit ConnectionLog(std::function<QDateTime()> clock = {}, QObject* parent = nullptr);

    // A connect command begins: a new block titled with the line's name; the oldest block
    // goes when more than kKeptDials are kept.
    void beginDial(const QString& lineName);
    // One step of the current block.
    void add(const QString& text);
    // A text that must never appear in the log (a password); blanked from this line on.
    void addSecret(const QString& secret);

    // Every kept line, oldest first, as shown ("HH:mm:ss.zzz text"; a block's first line
    // is its title).
    QStringList lines() const;
    QString text() const;
    int dialCount() const { return int(m_dials.size()); }

    // Hides the secrets and the values of password and secret options in a line.
    static QString Scrub(const QString& line, const QStringList& secrets);

Q_SIGNALS:
    // One line was added (as lines() shows it).
    void lineAdded(const QString& line);
    // Blocks were dropped: the whole log reads differently.
    void trimmed();

private:
    QString stamped(const QString& text) const;
    void append(const QString& line);

    std::function<QDateTime()> m_clock;
    QList<QStringList> m_dials;
    QStringList m_secrets;
};

// The log lines for what the network steps changed between two states of the flags:
// routes added or removed, the lock, the DNS servers (`dnsServers`: those chosen).
QStringList DescribeNetworkChanges(const NetworkFlags& before, const NetworkFlags& after,
                                   const QString& dnsServers);

} // namespace lumvex
