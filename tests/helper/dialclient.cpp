// The window's dialling through the network service in a process of its own, for the
// service's tests: run inside the test's namespace (as any user), it dials an entry with
// the password read from the first line of standard input through ServiceDialer as the
// connection code does (one Dial call), follows what the service pushes, and prints what
// happened; then it follows commands on standard input until they end, or until the test
// kills it.
//
//   dial_client SERVER USER
//
// Output lines: "bus NAME" (its unique name on the bus); "told: TEXT" for each message box;
// "written E"; "started E HANDLE";
// then "connected INTERFACE" or "failed STATE TEXT"; for "hangup": "hung up E"; for
// "counters" (waits for the next counters the service pushes): "counters E SENT RECEIVED";
// for "watch MS" (reads the dial's state, log, tunnel and counters every few ms for MS ms,
// as often as any timer of the window could): "watched STATE STATES COUNTERS SENT
// RECEIVED CLIENT INTERFACE" (the pushes of state and of counters that arrived); for
// "dns ADAPTER SERVERS" (comma-separated, set through the service as the connection code
// does): "dns WRITTEN".
#include "common/language.h"
#include "common/messagepresenter.h"
#include "platform/dialer.h"
#include "platform/dialerrors.h"
#include "platform/service/servicedialer.h"
#include "platform/service/servicednsconfig.h"
#include "platform/service/servicenotice.h"
#include "presenterrecorder.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>

using namespace lumvex;

namespace {

constexpr int kDialDeadlineMs = 15000;
constexpr int kPollMs = 10;
constexpr int kHangUpWaitMs = 3000;
const QString kEntryName = QStringLiteral("202512151230");

void say(test::PresenterRecorder& presenter, const QString& line)
{
    QCoreApplication::processEvents();
    for (const MessagePresenter::Box& box : std::as_const(presenter.boxes))
        std::printf("told: %s\n", box.text.toUtf8().constData());
    presenter.clear();
    if (!line.isEmpty())
        std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    std::string password;
    std::getline(std::cin, password);

    test::PresenterRecorder presenter;
    const Messages messages(presenter, [] { return kEnglish; });
    platform::ServiceConnection service(QDBusConnection::systemBus());
    platform::ShowServiceProblems(service, messages);
    platform::ServiceDialer dialer(service);
    platform::ServiceDnsConfig dns(service);

    platform::DialEntry entry;
    entry.name = kEntryName;
    entry.serverAddress = args.value(1);
    entry.userName = args.value(2);
    entry.password = QString::fromStdString(password);
    say(presenter, QStringLiteral("bus ") + QDBusConnection::systemBus().baseService());
    const platform::DialStart start = dialer.dial(entry);
    say(presenter, QStringLiteral("written %1").arg(start.entryRefused ? start.error : 0));
    say(presenter, QStringLiteral("started %1 %2").arg(start.error).arg(start.handle));

    // Runs the event loop (the service's news arrive through it) until `done` or `ms`.
    const auto runUntil = [](const std::function<bool()>& done, int ms) {
        const QDeadlineTimer deadline(ms);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, kPollMs);
            QThread::msleep(kPollMs);
        }
    };
    if (start.error != 0) {
        say(presenter, QStringLiteral("failed %1 %2").arg(start.error).arg(dialer.lastErrorText()));
    } else {
        const auto ended = [&dialer, &start] {
            const int state = dialer.dialStatus(start.handle).state;
            return state == platform::kDialStateConnected || platform::IsDialError(state) ||
                   state == platform::kDialStateDisconnected;
        };
        runUntil(ended, kDialDeadlineMs);
        const platform::DialStatus status = dialer.dialStatus(start.handle);
        if (status.state == platform::kDialStateConnected)
            say(presenter,
                QStringLiteral("connected ") + dialer.tunnel(start.handle).interfaceName);
        else
            say(presenter,
                QStringLiteral("failed %1 %2").arg(status.state).arg(dialer.lastErrorText()));
    }

    int states = 0;
    int counterPushes = 0;
    QObject::connect(&dialer, &platform::ServiceDialer::stateArrived, [&states] { ++states; });
    QObject::connect(&dialer, &platform::ServiceDialer::countersArrived,
                     [&counterPushes] { ++counterPushes; });
    std::string line;
    while (std::getline(std::cin, line)) {
        QCoreApplication::processEvents();
        if (line == "hangup") {
            say(presenter, QStringLiteral("hung up %1")
                               .arg(dialer.endDial(start.handle, kEntryName, kHangUpWaitMs)));
        } else if (line == "counters") {
            const int before = counterPushes;
            runUntil([&] { return counterPushes > before; }, kDialDeadlineMs);
            const platform::TrafficCounters c = dialer.counters(start.handle);
            say(presenter, QStringLiteral("counters %1 %2 %3")
                               .arg(c.error)
                               .arg(c.sentBytes)
                               .arg(c.receivedBytes));
        } else if (line.rfind("watch ", 0) == 0) {
            states = 0;
            counterPushes = 0;
            const int ms = QString::fromStdString(line.substr(6)).toInt();
            int lines = 0;
            runUntil(
                [&] {
                    dialer.dialStatus(start.handle);
                    lines += int(dialer.dialLog(start.handle, lines).size());
                    dialer.tunnel(start.handle);
                    dialer.counters(start.handle);
                    return false;
                },
                ms);
            const platform::TrafficCounters c = dialer.counters(start.handle);
            const platform::TunnelInfo t = dialer.tunnel(start.handle);
            say(presenter, QStringLiteral("watched %1 %2 %3 %4 %5 %6 %7")
                               .arg(dialer.dialStatus(start.handle).state)
                               .arg(states)
                               .arg(counterPushes)
                               .arg(c.sentBytes)
                               .arg(c.receivedBytes)
                               .arg(t.clientAddress, t.interfaceName));
        } else if (line.rfind("dns ", 0) == 0) {
            const QStringList words = QString::fromStdString(line).split(QLatin1Char(' '));
            say(presenter, QStringLiteral("dns %1").arg(
                               dns.writeStaticServers(words.value(1), words.value(2)) ? 1 : 0));
        }
    }
    return 0;
}
