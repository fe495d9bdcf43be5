/*
 * Turns the service's command line into its settings, starting from the defaults and reading the
 * arguments as pairs of name and value from left to right. Options that take a plain path share
 * one table and one check, the others have a branch each. The first bad pair rejects the whole
 * line, so the caller gets complete settings or none; a repeated option keeps its last value.
 */
#include "helper/servicesettings.h"

#include "netconfig/networkjournal.h"

#include <QDir>

namespace lumvex::helper {

std::optional<ServiceSettings> ParseServiceSettings(const QStringList& arguments)
{
    ServiceSettings settings;
    settings.journalFolder = NetworkJournal::kDefaultDirectory;
    settings.resolverFile = platform::ResolverFileDns::kDefaultPath;
    platform::LinuxDialerSettings& dialer = settings.dialer;
    const std::pair<const char*, QString*> paths[] = {
        {"--pppd", &dialer.pppdPath},        {"--pptp", &dialer.pptpPath},
        {"--xl2tpd", &dialer.xl2tpdPath},    {"--modprobe", &dialer.modprobePath},
        {"--run-dir", &dialer.runDirectory}, {"--ppp-pid-dir", &dialer.pppPidDirectory},
        {"--nft", &settings.nftPath},
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& option = arguments.at(i);
        // Each option needs a value, so a name in last place is refused: with three arguments, i =
        // 2 has no partner.
        if (i + 1 >= arguments.size())
            return std::nullopt;
        const QString value = arguments.at(++i);
        QString* path = nullptr;
        for (const auto& [name, target] : paths)
            if (option == QLatin1String(name))
                path = target;
        if (path) {
            if (!QDir::isAbsolutePath(value))
                return std::nullopt;
            *path = value;
        } else if (option == QLatin1String("--journal-dir") && !value.isEmpty()) {
            settings.journalFolder = value;
        } else if (option == QLatin1String("--resolver-file") && !value.isEmpty()) {
            settings.resolverFile = value;
            settings.dnsBackend = platform::LinuxDnsConfig::Backend::ResolverFile;
        } else if (option == QLatin1String("--resolv-conf") && QDir::isAbsolutePath(value)) {
            // Both resolver options set the file and the backend together, so the later one on the
            // line replaces the earlier one entirely.
            settings.resolverFile = value;
            settings.dnsBackend = platform::LinuxDnsConfig::Backend::Detect;
        } else if (option == QLatin1String("--lock-firewall")) {
            if (value != QLatin1String("on") && value != QLatin1String("off"))
                return std::nullopt;
            settings.lockFirewall = value == QLatin1String("on");
        } else if (option == QLatin1String("--idle-exit")) {
            bool ok = false;
            const int seconds = value.toInt(&ok);
            // 1 and 86400 are accepted, 0 and 86401 are not; text that is no int leaves `ok`
            // false.
            if (!ok || seconds < 1 || seconds > kMaxIdleExitSeconds)
                return std::nullopt;
            settings.idleExit = std::chrono::seconds(seconds);
        } else {
            // Reached by unknown names, and by known ones whose value fails the test in their
            // condition, such as a relative --resolv-conf.
            return std::nullopt;
        }
    }
    return settings;
}

} // namespace lumvex::helper
