#pragma once

#include "backend/hosts.h"
#include "backend/serviceclient.h"
#include "common/appstate.h"
#include "common/language.h"
#include "common/messagepresenter.h"
#include "dialogs/accountdialog.h"
#include "dialogs/accountdialogcontext.h"
#include "presenterrecorder.h"
#include "refserverfixture.h"
#include "serviceclientwait.h"

#include <memory>

namespace lumvex::test {

// The reference back end with a client pointed at it, for the account dialogs.
struct AccountBackend
{
    explicit AccountBackend(refserver::Fixture fixture = refserver::Fixture::demo())
        : server(std::move(fixture))
    {
        state.login.LanguageCode = kEnglish;
    }

    // False with the reason in server.error() when the back end cannot start.
    // `accountHost` replaces the account listener (a port where nothing listens, say).
    bool start(const QString& accountHost = QString())
    {
        if (!server.start())
            return false;
        Hosts hosts = Hosts::FromBuildConfig();
        hosts.PrimaryCheckHost = server.host(refserver::ListenerRole::Primary);
        hosts.FallbackCheckHost = server.host(refserver::ListenerRole::Fallback);
        hosts.AccountHost =
            accountHost.isEmpty() ? server.host(refserver::ListenerRole::Account) : accountHost;
        client = std::make_unique<ServiceClient>(hosts, state.login);
        return true;
    }

    AccountDialogContext context()
    {
        return {state, messages, *client, [] {
                    return MachineIdentity{
                        QStringLiteral("S-1-5-21-7-8-9-1000"), QStringLiteral("52-54-00-AB-CD-EF"),
                        QStringLiteral("TESTBOX"), QStringLiteral("Debian GNU/Linux 12 (64)")};
                }};
    }

    // The account check a login makes, with discovery first.
    QString login(const QString& user, const QString& password)
    {
        if (!Discover(*client))
            return QStringLiteral("<no discovery>");
        return Post(*client, Endpoint::UserCheck,
                    {{QStringLiteral("UserID"), user}, {QStringLiteral("Upassword"), password}});
    }

    RefServerFixture server;
    AppState state;
    PresenterRecorder recorder;
    Messages messages{recorder, [this] { return state.login.LanguageCode; }};
    std::unique_ptr<ServiceClient> client;
};

// Runs the event loop until `dialog` has told the reply to the form it sends.
[[nodiscard]] inline bool WaitForReply(const AccountFormDialog& dialog)
{
    return QTest::qWaitFor([&dialog] { return !dialog.sending(); }, kServiceReplyWaitMs);
}

} // namespace lumvex::test
