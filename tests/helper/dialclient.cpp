// The window's dialling through the network service in a process of its own, for the
// service's tests: run inside the test's namespace (as any user), it writes an entry with
// the password read from the first line of standard input, dials it through ServiceDialer
// as the connection code does, and prints what happened; then it follows commands on
// standard input until they end, or until the test kills it.
//
//   dial_client SERVER USER
//
// Output lines: "told: TEXT" for each message box; "written E"; "started E HANDLE";
// then "connected INTERFACE" or "failed STATE TEXT"; for "hangup": "hung up E"; for
// "counters": "counters E SENT RECEIVED"; for "dns ADAPTER SERVERS" (comma-separated, set
// through the service as the connection code does): "dns WRITTEN".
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
#include <QThread>
#include <cstdio>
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
    say(presenter, QStringLiteral("written %1").arg(dialer.writeEntry(entry)));
    const platform::DialStart start = dialer.startDial(kEntryName);
    say(presenter, QStringLiteral("started %1 %2").arg(start.error).arg(start.handle));

    if (start.error != 0) {
        say(presenter, QStringLiteral("failed %1 %2").arg(start.error).arg(dialer.lastErrorText()));
    } else {
        const QDeadlineTimer deadline(kDialDeadlineMs);
        platform::DialStatus status = dialer.dialStatus(start.handle);
        while (status.state != platform::kDialStateConnected &&
               !platform::IsDialError(status.state) &&
               status.state != platform::kDialStateDisconnected && !deadline.hasExpired()) {
            QThread::msleep(kPollMs);
            status = dialer.dialStatus(start.handle);
        }
        if (status.state == platform::kDialStateConnected)
            say(presenter,
                QStringLiteral("connected ") + dialer.tunnel(start.handle).interfaceName);
        else
            say(presenter,
                QStringLiteral("failed %1 %2").arg(status.state).arg(dialer.lastErrorText()));
    }

    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "hangup") {
            say(presenter,
                QStringLiteral("hung up %1").arg(dialer.hangUp(start.handle, kHangUpWaitMs)));
        } else if (line == "counters") {
            const platform::TrafficCounters c = dialer.counters(start.handle);
            say(presenter, QStringLiteral("counters %1 %2 %3")
                               .arg(c.error)
                               .arg(c.sentBytes)
                               .arg(c.receivedBytes));
        } else if (line.rfind("dns ", 0) == 0) {
            const QStringList words = QString::fromStdString(line).split(QLatin1Char(' '));
            say(presenter, QStringLiteral("dns %1").arg(
                               dns.writeStaticServers(words.value(1), words.value(2)) ? 1 : 0));
        }
    }
    return 0;
}
