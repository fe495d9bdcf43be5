#pragma once

#include "common/appstate.h"
#include "common/messagepresenter.h"
#include "common/version.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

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
    // True once the user closed the window while the command ran.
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
// line list (into the catalogue). It is a sequence of steps: each request is started and
// the command continues when its reply arrives, while the window's event loop simply keeps
// running. A view that reports itself abandoned ends the command at its next step.
//
// The user may cancel the waits: cancel(), called while a request waits, drops that request
// and ends the command at once. Nothing of an accepted login (LoggedIn, the user, the
// remembered options, the catalogue, the main window's labels) is kept before its last
// request, the line list, has come back uncancelled.
class LoginFlow
{
public:
    enum class Outcome {
        Stopped,   // refused or failed; the window stays open for another try
        Accepted,  // LoggedIn is true and the window was closed
        Closed,    // the window was closed for an update, or by the user meanwhile
        Cancelled, // the user cancelled a wait; the window is as before the command
    };
    using Finished = std::function<void(Outcome)>;

    static constexpr const char* kMandatoryUpdateLevel = "3";

    LoginFlow(LoginState& state, LineCatalogue& catalogue, Messages messages, ServiceClient& client,
              LoginOptionsStore& options);
    ~LoginFlow();
    LoginFlow(const LoginFlow&) = delete;
    LoginFlow& operator=(const LoginFlow&) = delete;

    // Starts the command; `finished` runs once when it has ended (before start returns
    // when it ends without a request). One command at a time: start while running() does
    // nothing.
    void start(const LoginInput& input, LoginFlowView& view, Finished finished);
    bool running() const { return m_view != nullptr; }
    // True while a request of the command waits for the back end.
    bool waiting() const { return m_wait != nullptr; }
    // Abandons the command: a request under way is dropped and the command ends now (as
    // Closed when the view was abandoned, else Cancelled); outside a wait, the command ends
    // so at its next request.
    void cancel();

private:
    void discovered(bool ok);
    void checked(const QString& reply);
    void listed(const QString& lineList);
    Outcome updateGate();
    // Starts a request with the view showing the wait: `request(context)` starts it with the
    // context it belongs to, and its continuation begins with resume(). Ends the command
    // instead when it was cancelled meanwhile.
    template <typename Request> void waitFor(Request request);
    void resume();
    // Ends the command as a cancelled wait ends it.
    void endCancelled();
    void finish(Outcome outcome);
    QString text(const char* english, const char* simplified) const;

    LoginState& m_state;
    LineCatalogue& m_catalogue;
    Messages m_messages;
    ServiceClient& m_client;
    LoginOptionsStore& m_options;

    // The running command.
    LoginFlowView* m_view = nullptr;
    LoginInput m_input;
    QString m_user;
    QString m_reply;
    bool m_expired = false;
    bool m_cancelled = false;
    Finished m_finished;
    // The context of the request that waits: deleting it drops the request.
    std::unique_ptr<QObject> m_wait;
};

// The main window's labels for an accepted login reply.
AcceptedLabels AcceptedMainLabels(int languageCode, const QString& userName, const QString& reply,
                                  const QString& localAddress);

} // namespace lumvex
