// The window's side of a connection in a process of its own, for the fresh-Debian test's
// upgrade: run as a user inside the test's Debian, it dials through the network service
// as the connection code does (the password from the first line of standard input), puts
// the DNS servers given on the tunnel's interface, prints what happened and then waits
// until standard input ends, holding the connection, or until the test kills it.
//
//   upgrade_client SERVER USER DNS
//
// Output lines: "connected INTERFACE", then "dns ok"; or "failed TEXT".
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
#include <iostream>
#include <string>

using namespace lumvex;

namespace {

constexpr int kDialDeadlineMs = 20000;
constexpr int kPollMs = 20;
const QString kEntryName = QStringLiteral("202612301200");

int fail(const QString& text)
{
    std::printf("failed %s\n", text.toUtf8().constData());
    std::fflush(stdout);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return fail(QStringLiteral("usage: upgrade_client SERVER USER DNS"));
    std::string password;
    std::getline(std::cin, password);

    test::PresenterRecorder presenter;
    const Messages messages(presenter, [] { return kEnglish; });
    platform::ServiceConnection service(QDBusConnection::systemBus());
    platform::ShowServiceProblems(service, messages);
    platform::ServiceDialer dialer(service);

    platform::DialEntry entry;
    entry.name = kEntryName;
    entry.serverAddress = args.at(1);
    entry.userName = args.at(2);
    entry.password = QString::fromStdString(password);
    const platform::DialStart start = dialer.dial(entry);
    if (start.entryRefused)
        return fail(QStringLiteral("writing the entry: %1").arg(start.error));
    if (start.error != 0)
        return fail(QStringLiteral("starting: %1 %2").arg(start.error).arg(dialer.lastErrorText()));
    const QDeadlineTimer deadline(kDialDeadlineMs);
    platform::DialStatus status = dialer.dialStatus(start.handle);
    while (status.state != platform::kDialStateConnected && !platform::IsDialError(status.state) &&
           status.state != platform::kDialStateDisconnected && !deadline.hasExpired()) {
        // The service pushes the dial's state; it arrives through the event loop.
        QCoreApplication::processEvents(QEventLoop::AllEvents, kPollMs);
        QThread::msleep(kPollMs);
        status = dialer.dialStatus(start.handle);
    }
    if (status.state != platform::kDialStateConnected)
        return fail(
            QStringLiteral("dialling: %1 %2").arg(status.state).arg(dialer.lastErrorText()));
    const QString tunnel = dialer.tunnel(start.handle).interfaceName;
    std::printf("connected %s\n", tunnel.toUtf8().constData());
    std::fflush(stdout);

    platform::ServiceDnsConfig dns(service);
    if (!dns.writeStaticServers(tunnel, args.at(3)))
        return fail(QStringLiteral("the DNS servers were not written"));
    std::printf("dns ok\n");
    std::fflush(stdout);

    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
