#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace lumvex {

// The back end's fixed hosts ("host:port"), from the build configuration. Whoever starts
// the program (or a test) builds one value, reads the environment once if it wants the
// run-time overrides, and hands it to the objects that make requests.
struct Hosts
{
    QString PrimaryCheckHost;  // first discovery attempt
    QString FallbackCheckHost; // second discovery attempt, also a back-end host
    QString AccountHost;       // account dialogs before a login
    QString BannerHost;        // banner page of the login window
    QString NoticeHost;        // page of the notice board

    // The values of the build configuration.
    static Hosts FromBuildConfig();

    // The build configuration with each host replaced by its environment variable when
    // that is set and not blank: LUMVEX_PRIMARY_CHECK_HOST, LUMVEX_FALLBACK_CHECK_HOST,
    // LUMVEX_ACCOUNT_HOST, LUMVEX_BANNER_HOST, LUMVEX_NOTICE_HOST (trimmed "host:port").
    static Hosts
    FromEnvironment(const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());
};

} // namespace lumvex
