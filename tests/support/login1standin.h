#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QList>
#include <QObject>
#include <QString>

namespace lumvex::test {

// A stand-in for systemd-logind at the bus boundary: org.freedesktop.login1 on a test's
// bus, whose Manager takes Inhibit calls and emits PrepareForSleep when the test says so.
// Each inhibitor is recorded and answered with the write end of a pipe whose read end the
// stand-in keeps, so that it sees when the caller lets the descriptor go, as logind does.
// It answers on the thread that made it (the program's calls to it are asynchronous).
class Login1StandIn final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
    Q_DISABLE_COPY_MOVE(Login1StandIn)
public:
    struct Inhibitor
    {
        QString what;
        QString who;
        QString why;
        QString mode;
        int readEnd = -1;
    };

    // `bus`: a connection of the test to the bus (logind's name needs root on a system bus).
    explicit Login1StandIn(const QDBusConnection& bus);
    ~Login1StandIn() override;

    // Takes the name and offers the manager object; false, with the reason, when refused.
    bool start(QString* why);

    QList<Inhibitor> inhibitors() const { return m_inhibitors; }
    // Whether the descriptor of inhibitor `index` is still open somewhere.
    bool held(int index) const;
    // How many inhibitors are held now.
    int heldCount() const;
    // The signal logind sends before the system sleeps (true) and after it woke (false).
    void prepareForSleep(bool start);

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode);

Q_SIGNALS:
    void PrepareForSleep(bool start);

private:
    QDBusConnection m_bus;
    QList<Inhibitor> m_inhibitors;
};

} // namespace lumvex::test
