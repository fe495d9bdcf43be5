// Drives a whole connection session on the real network layer, for the crash tests: run
// inside the test's namespace, it stops dead after a chosen journal write so that the
// test can kill it there, or plays a left-over journal back.
//
//   netlock_helper session JOURNAL_DIR RESOLVER_FILE PAUSE_AT   (0: never pause)
//   netlock_helper restore JOURNAL_DIR RESOLVER_FILE
#include "app/restorenetworkcommand.h"
#include "netconfig/netconfig.h"
#include "platform/linux/filejournalstore.h"
#include "platform/linux/linuxadapters.h"
#include "platform/linux/linuxdnsconfig.h"
#include "platform/linux/linuxmachinefacts.h"
#include "platform/linux/linuxroutetable.h"

#include <QCoreApplication>
#include <QProcess>
#include <cstdio>
#include <unistd.h>

using namespace lumvex;

namespace {

const QString kServer = QStringLiteral("203.0.113.10");
const QString kTunnelAddress = QStringLiteral("10.99.0.2");

// Blocks until the command has ended, so the next step works on the routing table it left.
void ip(const QStringList& args)
{
    QProcess::execute(QStringLiteral("ip"), args);
}

// Returns 0 after a whole session and 2 when the journal was not empty at the start; a session
// that pauses never returns.
int session(const QString& journalDir, const QString& resolverFile, int pauseAt)
{
    platform::LinuxRouteTable routes;
    platform::LinuxAdapters adapters(routes);
    platform::LinuxDnsConfig dns(platform::LinuxDnsConfig::Backend::ResolverFile, resolverFile);
    platform::LinuxMachineFacts facts(routes, adapters);
    platform::FileJournalStore store(journalDir);
    NetworkJournal journal(&store);
    if (journal.playBack(routes, dns).status != PlaybackReport::Status::Nothing)
        return 2;

    int writes = 0;
    // Set after the playback, so PAUSE_AT counts this session's writes alone. The counter is
    // raised before the comparison: the first write is 1, and 0 never matches.
    journal.setWriteObserver([&] {
        if (++writes != pauseAt)
            return;
        std::printf("paused\n");
        // Standard output to a pipe is buffered, and this process never gets to a normal exit that
        // would flush it.
        std::fflush(stdout);
        // pause() returns after a handled signal, hence the loop. As the observer does not return,
        // the session stays stopped at this write.
        for (;;)
            ::pause();
    });
    AppState state;
    state.login.BypassAddress = QStringLiteral("192.0.2.99");
    QString client;
    // The last argument reads `client` at each call: empty without a tunnel, set before the
    // tunnel's DNS is applied and cleared before the undo.
    NetConfig nc({routes, adapters, dns, facts}, state, journal, [&] { return client; });

    nc.routes().applyRouteType(0);
    if (nc.dns().recordLocalDns())
        state.network.DnsMode = QStringLiteral("1");
    nc.ApplyBypassRoute(0);
    nc.ApplyLocalLock(QStringLiteral("2"), kServer);
    // The route is added by a separate process, past the journal, so it does not count as a write.
    ip({QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("default"),
        QStringLiteral("dev"), QStringLiteral("ppp0")});
    client = kTunnelAddress;
    nc.ApplyTunnelDns(QStringLiteral("8.8.8.8,8.8.4.4"));
    ip({QStringLiteral("route"), QStringLiteral("del"), QStringLiteral("default"),
        QStringLiteral("dev"), QStringLiteral("ppp0")});
    client.clear();
    nc.UndoNetworkChanges();
    // Locks again after the undo, so that the close starts from a locked network.
    nc.ApplyLocalLock(QStringLiteral("2"), kServer);
    nc.RestoreOnClose();
    std::printf("writes %d\n", writes);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program name counts as an argument, hence 5. A PAUSE_AT that is not a number becomes 0
    // and never pauses.
    if (args.size() >= 5 && args.at(1) == QLatin1String("session"))
        return session(args.at(2), args.at(3), args.at(4).toInt());
    if (args.size() >= 4 && args.at(1) == QLatin1String("restore")) {
        platform::FileJournalStore store(args.at(2));
        platform::LinuxRouteTable routes;
        platform::LinuxDnsConfig dns(platform::LinuxDnsConfig::Backend::ResolverFile, args.at(3));
        return RunRestoreNetworkCommand(store, routes, dns);
    }
    std::fprintf(stderr,
                 "usage: netlock_helper session|restore JOURNAL_DIR RESOLVER_FILE [PAUSE_AT]\n");
    return 64;
}
