/*
 * Carries a command line option of a later start over to the running program and acts on it there.
 * The starting side maps the option to a command word, sends it through the instance channel and
 * turns the reply into one printed line and an exit status. The running side checks the word
 * against the login, connection and option state, answers, and leaves the window action to the
 * event loop. An accepting answer therefore says that the action was queued, not how it ended.
 */
#include "app/instancecommands.h"

#include "app/mainwindow.h"
#include "common/textflag.h"

#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstring>

namespace lumvex {

namespace {

using Reply = platform::InstanceChannel::Reply;

struct CommandName
{
    const char* option;
    const char* command;
};

constexpr CommandName kCommands[] = {
    {"--show", "show"},
    {"--connect", "connect"},
    {"--disconnect", "disconnect"},
    {"--change-ip", "change-ip"},
};

void Print(std::FILE* to, const QString& program, const QString& text)
{
    // Both converted strings are temporaries that last until the end of this full expression, so
    // the pointers stay valid for the whole call.
    std::fprintf(to, "%s: %s\n", qPrintable(program), text.toLocal8Bit().constData());
}

// showNormal brings back a hidden or minimized window but need not put it in front or give it the
// focus, hence the two further calls.
void Raise(QWidget* window)
{
    window->showNormal();
    window->raise();
    window->activateWindow();
}

// A plain start while another window of the program runs: that window is shown instead.
// `why` tells why this process is not the instance. 0 when the running one answered.
int RaiseRunningInstance(platform::InstanceChannel& channel, const QString& program,
                         const QString& why)
{
    const std::optional<Reply> reply = channel.send(QStringLiteral("show"), kInstanceReplyMs);
    // No answer gives 1 here and not kNoInstanceExitCode as in SendInstanceCommand: the name is
    // claimed elsewhere, so this start has failed.
    if (!reply) {
        Print(stderr, program,
              QStringLiteral("cannot start a window of its own (%1), and the running one "
                             "does not answer")
                  .arg(why));
        return 1;
    }
    Print(stdout, program, QStringLiteral("already running; %1").arg(reply->text));
    return 0;
}

} // namespace

bool StartsInTray(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--minimized") == 0)
            return true;
    }
    return false;
}

// The first argument that matches wins, whatever the order of the table: "--connect --show" gives
// "connect". The comparison is exact, so "--connect=1" matches nothing.
std::optional<QString> InstanceCommandOf(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        for (const CommandName& name : kCommands) {
            if (std::strcmp(argv[i], name.option) == 0)
                return QString::fromLatin1(name.command);
        }
    }
    return std::nullopt;
}

int SendInstanceCommand(platform::InstanceChannel& channel, const QString& command,
                        const QString& program)
{
    const std::optional<Reply> reply = channel.send(command, kInstanceReplyMs);
    if (!reply) {
        Print(stderr, program,
              QStringLiteral("no %1 window is running (start %1 first)").arg(program));
        return kNoInstanceExitCode;
    }
    // A refusal goes to stderr with status 1, which lets a script tell it from status 2, where
    // nobody answered.
    Print(reply->accepted ? stdout : stderr, program, reply->text);
    return reply->accepted ? 0 : 1;
}

std::optional<int> ClaimInstance(platform::InstanceChannel& channel, int argc, char** argv,
                                 const QString& program)
{
    QString notInstance;
    if (channel.claim(&notInstance))
        return std::nullopt;
    // A start with the session while the program runs already has nothing to bring up.
    if (StartsInTray(argc, argv))
        return 0;
    return RaiseRunningInstance(channel, program, notInstance);
}

Reply InstanceCommands::handle(const QString& command)
{
    // "show" is answered before the login check because it also has to work while the login window
    // is open. The commands below need an accepted login, so an unknown word is reported as
    // unknown only after one.
    if (command == QLatin1String("show"))
        return show();
    if (!m_deps.state.login.LoggedIn)
        return {false, QStringLiteral("not logged in yet: log in in the window first")};
    if (command == QLatin1String("connect"))
        return connectLine();
    if (command == QLatin1String("disconnect"))
        return disconnectLine();
    if (command == QLatin1String("change-ip"))
        return changeIp();
    return {false, QStringLiteral("unknown command \"%1\"").arg(command)};
}

void InstanceCommands::later(std::function<void()> action)
{
    // The main window is the timer's context: if it is destroyed before the event loop gets here,
    // the action is dropped. The actions that capture the main window as a plain pointer rely on
    // this.
    QTimer::singleShot(0, &m_deps.main, std::move(action));
}

Reply InstanceCommands::show()
{
    // An unset loginWindow function counts as no login window. An open one is guarded by a
    // QPointer, since it can close between the answer and the action.
    if (QWidget* login = m_deps.loginWindow ? m_deps.loginWindow() : nullptr) {
        QPointer<QWidget> window(login);
        later([window] {
            if (window)
                Raise(window);
        });
        return {true, QStringLiteral("the login window is shown")};
    }
    MainWindow* main = &m_deps.main;
    later([main] { main->restoreFromTray(); });
    return {true, QStringLiteral("the main window is shown")};
}

Reply InstanceCommands::connectLine()
{
    if (m_deps.state.connection.VpnConnected)
        return {false, QStringLiteral("already connected")};
    QPushButton* button = m_deps.main.connectButton;
    // click() does nothing on a disabled button, so without this check the answer would announce a
    // connection that never starts.
    if (!button->isEnabled())
        return {false, QStringLiteral("a connection is being made or ended; try again later")};
    later([button] { button->click(); });
    return {true, QStringLiteral("connecting")};
}

Reply InstanceCommands::disconnectLine()
{
    QPushButton* button = m_deps.main.disconnectButton;
    // Refused only when both signs are missing: with VpnConnected still false, an enabled button
    // is enough to let the command through.
    if (!m_deps.state.connection.VpnConnected && !button->isEnabled())
        return {false, QStringLiteral("not connected")};
    later([button] { button->click(); });
    return {true, QStringLiteral("disconnecting")};
}

// The checks run from connection to hotkey option to lockout, and the first that fails supplies
// the answer.
Reply InstanceCommands::changeIp()
{
    if (!m_deps.state.connection.VpnConnected)
        return {false, QStringLiteral("not connected: connect first")};
    // The command is the hotkey bound in the desktop; the option box's hotkey check is
    // its switch, as for the program's own key.
    if (!IsFlagOn(m_deps.state.options.HotkeyMode))
        return {false, QStringLiteral("the IP-change hotkey is off: tick \"Enable Hotkey\" in "
                                      "the window and connect")};
    // The window would answer with a warning box; the command says it instead.
    if (m_deps.ipChangeLockedOut && m_deps.ipChangeLockedOut())
        return {false, QStringLiteral("the IP was changed a moment ago: try again in half a "
                                      "minute")};
    MainWindow* main = &m_deps.main;
    later([main] { main->clickOneClickChange(); });
    return {true, QStringLiteral("changing the IP")};
}

} // namespace lumvex
