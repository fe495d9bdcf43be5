#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

namespace lumvex::test {

// What the network service pushes about dials to one connection of the test: the dial
// signals of the service's interface as they arrive on `bus` (targeted at it, or
// broadcast), from the owner of the service's name. Runs in the test's event loop.
class DialNewsRecorder final : public QObject
{
    Q_OBJECT

public:
    explicit DialNewsRecorder(QDBusConnection bus, QObject* parent = nullptr);

    int signals() const { return m_signals; } // of every kind, for any dial
    quint32 handle = 0;                       // 0: record every dial's news
    QString outcome;
    int state = -1;
    QString text;
    QString clientAddress;
    QString interfaceName;
    QStringList log;
    int counterPushes = 0;
    uint sentBytes = 0;
    uint receivedBytes = 0;

private Q_SLOTS:
    void stateChanged(uint handle, const QString& outcome, int state, const QString& text,
                      const QString& clientAddress, const QString& serverAddress,
                      const QString& interfaceName);
    void logLines(uint handle, const QStringList& lines);
    void counters(uint handle, uint sentBytes, uint receivedBytes);

private:
    bool mine(uint dial);
    int m_signals = 0;
};

} // namespace lumvex::test
