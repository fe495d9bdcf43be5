/*
 * Fills a Hosts value from the build configuration and, on request, lets environment variables
 * replace single hosts; the result is a plain copy, so later changes to the environment do not
 * reach it.
 */
#include "backend/hosts.h"

#include <lumvex/buildconfig.h>

namespace lumvex {

Hosts Hosts::FromBuildConfig()
{
    Hosts hosts;
    hosts.PrimaryCheckHost = QString::fromUtf8(config::kPrimaryCheckHost);
    hosts.FallbackCheckHost = QString::fromUtf8(config::kFallbackCheckHost);
    hosts.AccountHost = QString::fromUtf8(config::kAccountHost);
    hosts.BannerHost = QString::fromUtf8(config::kBannerHost);
    hosts.NoticeHost = QString::fromUtf8(config::kNoticeHost);
    return hosts;
}

Hosts Hosts::FromEnvironment(const QProcessEnvironment& env)
{
    Hosts hosts = FromBuildConfig();
    const auto override = [&env](QString& host, const char* variable) {
        const QString value = env.value(QString::fromLatin1(variable)).trimmed();
        // An unset variable reads as an empty string, so this one test covers unset and blank
        // alike. Any other text is taken without a check of its form.
        if (!value.isEmpty())
            host = value;
    };
    override(hosts.PrimaryCheckHost, "LUMVEX_PRIMARY_CHECK_HOST");
    override(hosts.FallbackCheckHost, "LUMVEX_FALLBACK_CHECK_HOST");
    override(hosts.AccountHost, "LUMVEX_ACCOUNT_HOST");
    override(hosts.BannerHost, "LUMVEX_BANNER_HOST");
    override(hosts.NoticeHost, "LUMVEX_NOTICE_HOST");
    return hosts;
}

} // namespace lumvex
