#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

namespace lumvex::helper {

class DialerThread;

// The news of the dials the service's clients started, pushed to each dial's client alone
// (targeted signals; see platform/service/serviceprotocol.h): its state with the tunnel's
// addresses once connected, the lines its programs printed, and while connected its
// counters every kCountersIntervalMs. The dialer is looked at on its thread every
// kLookMs; a look still running is not asked again.
class DialNews final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DialNews)

public:
    static constexpr int kLookMs = 200;

    DialNews(QDBusConnection bus, DialerThread& dialer, QObject* parent = nullptr);

    // Follows `handle`, started by `client` from the entry `entryName`.
    void follow(quint32 handle, const QString& client, const QString& entryName);
    // Stops following `handle`: nothing more of it is sent. The entry it was started from,
    // when that is still to be deleted (the dial never left dialling); else empty.
    QString forget(quint32 handle);

Q_SIGNALS:
    // The dial left dialling (connected, failed or ended): its entry is no longer needed.
    void entryDone(quint32 handle, const QString& entryName);
    // The dialer's dial in progress or connected (0: none), as the last look saw it.
    void activeDialSeen(quint32 handle);

private:
    struct Followed
    {
        QString client;
        QString entryName; // empty once done with
        int state = -1;    // as last sent
        QString text;
        int logLines = 0; // sent so far
        bool looking = false;
    };
    struct Look;

    void lookAll(bool withCounters);
    void seen(quint32 handle, const Look& look);
    void updateTimers();

    QDBusConnection m_bus;
    DialerThread& m_dialer;
    QHash<quint32, Followed> m_dials;
    QTimer m_lookTimer;
    QTimer m_countersTimer;
};

} // namespace lumvex::helper
