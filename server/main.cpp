// lumvex-refserver: the reference back end as a process, for the demo and for tests that
// drive the client from outside.

#include "refserver/refserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <csignal>
#include <cstdio>
#include <pthread.h>

using namespace lumvex::refserver;

namespace {

// The result becomes main's exit status: a bad fixture, port, record file or a failed start ends
// with 2, a stop by signal with 0.
int fail(const QString& message)
{
    std::fprintf(stderr, "lumvex-refserver: %s\n", qPrintable(message));
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Every thread started from here on inherits the mask; the main thread then takes the
    // two signals synchronously.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Must come before anything that can start a thread. A signal that arrives during start-up
    // stays pending until sigwait takes it, so it still ends the run through server.stop().
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lumvex-refserver"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Reference back end on loopback. Prints \"<listener> 127.0.0.1:<port>\" for each "
        "listener, then serves until SIGINT or SIGTERM."));
    parser.addHelpOption();
    const QCommandLineOption fixtureOption(
        QStringLiteral("fixture"), QStringLiteral("Fixture JSON file (default: the bundled demo)."),
        QStringLiteral("file"));
    const QCommandLineOption recordOption(
        QStringLiteral("record"), QStringLiteral("Append every request as a JSON line to <file>."),
        QStringLiteral("file"));
    const QCommandLineOption portOption(
        QStringLiteral("port"),
        QStringLiteral("Fixed port for a listener (primary, fallback, service, account, web); "
                       "repeatable. Others take free ports."),
        QStringLiteral("listener=port"));
    parser.addOptions({fixtureOption, recordOption, portOption});
    // Exits the process itself for --help or an unknown option, so nothing below runs in those
    // cases.
    parser.process(app);

    Fixture fixture;
    if (parser.isSet(fixtureOption)) {
        QString error;
        const auto loaded = Fixture::fromFile(parser.value(fixtureOption), &error);
        if (!loaded)
            return fail(error);
        fixture = *loaded;
    } else {
        fixture = Fixture::demo();
    }

    QMap<ListenerRole, int> ports;
    for (const QString& setting : parser.values(portOption)) {
        const QStringList parts = setting.split(u'=');
        bool ok = false;
        // Exactly one "=" is needed: "web=8080" passes, while "web", "web=80=1", "web=0" and
        // "web=70000" are refused below.
        const int port = parts.size() == 2 ? parts[1].toInt(&ok) : 0;
        const auto role = parts.size() == 2 ? ListenerFromName(parts[0]) : std::nullopt;
        if (!role || !ok || port <= 0 || port > 65535)
            return fail(QStringLiteral("bad --port \"%1\"").arg(setting));
        // A listener given twice keeps the last port, as insert replaces the earlier entry.
        ports.insert(*role, port);
    }

    RefServer server(fixture);
    QFile record;
    if (parser.isSet(recordOption)) {
        record.setFileName(parser.value(recordOption));
        if (!record.open(QIODevice::WriteOnly | QIODevice::Append))
            return fail(record.fileName() + QStringLiteral(": ") + record.errorString());
        // Set before start() so that the first request is recorded too. The sink refers to main's
        // local file, which must stay open while requests can arrive; the flush lets another
        // process read each line as it comes.
        server.log().setSink([&record](const RecordedRequest& r) {
            record.write(r.toJsonLine() + '\n');
            record.flush();
        });
    }

    QString error;
    if (!server.start(&error, ports))
        return fail(error);
    for (ListenerRole role : kAllListeners)
        std::printf("%s %s\n", qPrintable(ListenerName(role)), qPrintable(server.host(role)));
    // A piped stdout is buffered in full, so without this flush a process waiting for the
    // addresses would see nothing while main blocks below.
    std::fflush(stdout);

    int signal = 0;
    // The main thread runs no Qt event loop, so events queued to objects living on it are not
    // delivered during this wait.
    sigwait(&stopSignals, &signal);
    server.stop();
    return 0;
}
