#include "helper/servicesettings.h"

#include "netconfig/networkjournal.h"

namespace lumvex::helper {

std::optional<ServiceSettings> ParseServiceSettings(const QStringList& arguments)
{
    ServiceSettings settings;
    settings.journalFolder = NetworkJournal::kDefaultDirectory;
    settings.resolverFile = platform::ResolverFileDns::kDefaultPath;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& option = arguments.at(i);
        if (i + 1 >= arguments.size())
            return std::nullopt;
        const QString value = arguments.at(++i);
        if (option == QLatin1String("--journal-dir") && !value.isEmpty()) {
            settings.journalFolder = value;
        } else if (option == QLatin1String("--resolver-file") && !value.isEmpty()) {
            settings.resolverFile = value;
            settings.dnsBackend = platform::LinuxDnsConfig::Backend::ResolverFile;
        } else if (option == QLatin1String("--idle-exit")) {
            bool ok = false;
            const int seconds = value.toInt(&ok);
            if (!ok || seconds < 1 || seconds > kMaxIdleExitSeconds)
                return std::nullopt;
            settings.idleExit = std::chrono::seconds(seconds);
        } else {
            return std::nullopt;
        }
    }
    return settings;
}

} // namespace lumvex::helper
