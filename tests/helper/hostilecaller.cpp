// A hostile caller of the network service in a process of its own, for the service's
// tests: run as a user polkit refuses, it opens CONNECTIONS connections to the system bus
// and sends, without waiting, CALLS calls on each (route, DNS and journal methods in
// turn), and first BIG calls of StaticDnsServers with a string of BIG_SIZE characters on
// the first connection. Once every call has its answer (or has timed out) it prints the
// count of each reply ("reply NAME COUNT", NAME "ok" or the error's name) and then
// "answered N"; it stays on the bus until its standard input ends.
//
//   hostile_caller CONNECTIONS CALLS BIG BIG_SIZE
#include "platform/service/serviceprotocol.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QMap>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

using namespace lumvex;
namespace ns = lumvex::netservice;

namespace {

constexpr int kCallTimeoutMs = 120000;

QDBusMessage Call(const QString& method, const QList<QVariant>& args)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(ns::kBusName, ns::kObjectPath, ns::kInterface, method);
    call.setArguments(args);
    return call;
}

// The i-th of the ordinary calls: every kind the window makes, with plausible arguments.
QDBusMessage OrdinaryCall(int i)
{
    const QList<QVariant> route{
        QStringLiteral("192.0.2.0"), 24u, QStringLiteral("10.77.0.1"), 0u, 0u, 3u, 3u, 0u};
    switch (i % 6) {
    case 0:
        return Call(ns::kCreateRoute, route);
    case 1:
        return Call(ns::kDeleteRoute, route);
    case 2:
        return Call(ns::kWriteDnsServers,
                    {QStringLiteral("veth0"), QStringList{QStringLiteral("192.0.2.53")}});
    case 3:
        return Call(ns::kClearDnsServers, {QStringLiteral("veth0")});
    case 4:
        return Call(ns::kStaticDnsServers, {QStringLiteral("veth0")});
    default:
        return Call(ns::kPlayBack, {});
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int connections = args.value(1).toInt();
    const int calls = args.value(2).toInt();
    const int big = args.value(3).toInt();
    const int bigSize = args.value(4).toInt();

    QMap<QString, int> replies;
    int outstanding = 0;
    int answered = 0;
    const auto send = [&](QDBusConnection& bus, const QDBusMessage& call) {
        ++outstanding;
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs), &app);
        QObject::connect(
            watcher, &QDBusPendingCallWatcher::finished, &app, [&](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusMessage reply = w->reply();
                ++replies[reply.type() == QDBusMessage::ErrorMessage ? reply.errorName()
                                                                     : QStringLiteral("ok")];
                ++answered;
                if (--outstanding == 0) {
                    for (auto it = replies.cbegin(); it != replies.cend(); ++it)
                        std::printf("reply %s %d\n", qPrintable(it.key()), it.value());
                    std::printf("answered %d\n", answered);
                    std::fflush(stdout);
                }
            });
    };
    QList<QDBusConnection> buses;
    for (int c = 0; c < connections; ++c)
        buses << QDBusConnection::connectToBus(QDBusConnection::SystemBus,
                                               QStringLiteral("hostile-%1").arg(c));
    if (buses.isEmpty() || !buses.first().isConnected()) {
        std::printf("no bus\n");
        return 1;
    }
    const QString huge(bigSize, QLatin1Char('x'));
    for (int i = 0; i < big; ++i)
        send(buses.first(), Call(ns::kStaticDnsServers, {huge}));
    for (int i = 0; i < calls; ++i)
        for (QDBusConnection& bus : buses)
            send(bus, OrdinaryCall(i));
    std::printf("sent %d\n", outstanding);
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&app] {
        char byte;
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            app.quit();
    });
    return app.exec();
}
