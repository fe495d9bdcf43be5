#pragma once

#include "common/appstate.h"
#include "common/messagepresenter.h"
#include "common/version.h"

#include <QString>
#include <atomic>
#include <optional>

class QObject;

namespace lumvex {

class LineCatalogue;
class LoginOptionsStore;
class ServiceClient;

// Texts the main window shows once an account is accepted.
struct AcceptedLabels
{
    QString accountText;
    QString statusText;
    QString localAddressText;
};

// The login window as the login command sees it. Every call happens on the
// user-interface thread.
class LoginFlowView
{
public:
    virtual ~LoginFlowView() = default;

    // The window message boxes belong to.
    virtual QObject* boxParent() = 0;
    virtual void focusUserName() = 0;
    virtual void focusPassword() = 0;
    // The red status line: made visible with the text, painted at once.
    virtual void showStatus(const QString& text) = 0;
    virtual void hideStatus() = 0;
    // True while a request of the login waits for the back end: the window shows that it
    // works and offers to cancel the wait (LoginFlow::cancel); the inputs stay as they
    // were sent.
    virtual void setWaiting(bool waiting) = 0;
    // Starts the update reminder.
    virtual void startUpdateReminder() = 0;
    // Shows the update notice modally; the user's choice lands in UpdateAccepted.
    virtual void runUpdateNotice() = 0;
    // Puts the labels of the accepted login on the main window (and selects its first
    // route type).
    virtual void showAcceptedLogin(const AcceptedLabels& labels) = 0;
    // Closes the login window (its modal run returns) and drops the notice board.
    virtual void closeLogin() = 0;
    // True once the user closed the window while the command waited for the network.
    virtual bool abandoned() const = 0;
};

// The login window's fields as the user left them.
struct LoginInput
{
    QString userName; // as typed
    QString password; // as typed
    bool rememberPassword = false;
    bool autoDial = false;
    int languageIndex = 0;
};

// The login command: input checks, digests, discovery, the update gate, the account check
// and, for an accepted account, the login state, the remembered options and the first
// line list (into the catalogue). Requests dispatch events while they wait; a view that reports
// itself abandoned after a wait ends the command there.
//
// The user may cancel the waits: cancel(), called while a request waits, drops that request
// and ends the command as soon as it returns, whatever it brought. Nothing of an accepted
// login (LoggedIn, the user, the remembered options, the catalogue, the main window's
// labels) is kept before its last request, the line list, has come back uncancelled.
class LoginFlow
{
public:
    enum class Outcome {
        Stopped,   // refused or failed; the window stays open for another try
        Accepted,  // LoggedIn is true and the window was closed
        Closed,    // the window was closed for an update, or by the user meanwhile
        Cancelled, // the user cancelled a wait; the window is as before the command
    };

    static constexpr const char* kMandatoryUpdateLevel = "3";

    LoginFlow(LoginState& state, LineCatalogue& catalogue, Messages messages, ServiceClient& client,
              LoginOptionsStore& options);

    Outcome run(const LoginInput& input, LoginFlowView& view);
    // Abandons the wait of a running command (from an event handled while it waits).
    void cancel() { m_cancel = true; }

private:
    Outcome updateGate(LoginFlowView& view);
    Outcome accept(const LoginInput& input, const QString& reply, bool expired,
                   LoginFlowView& view);
    // Runs one request with the view showing the wait.
    template <typename Request> auto waitFor(LoginFlowView& view, Request request);
    // After a wait: Closed or Cancelled when the command is to end there.
    std::optional<Outcome> endedDuringWait(LoginFlowView& view) const;
    QString text(const char* english, const char* simplified) const;

    LoginState& m_state;
    LineCatalogue& m_catalogue;
    Messages m_messages;
    ServiceClient& m_client;
    LoginOptionsStore& m_options;
    std::atomic<bool> m_cancel{false};
};

// The main window's labels for an accepted login reply.
AcceptedLabels AcceptedMainLabels(int languageCode, const QString& userName, const QString& reply,
                                  const QString& localAddress);

} // namespace lumvex
