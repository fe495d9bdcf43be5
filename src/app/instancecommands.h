#pragma once

#include "common/appstate.h"
#include "platform/instancechannel.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace lumvex {

class MainWindow;

// Commands a later start of the program sends to the running one. On the command line:
//
//   PROGRAM --show        shows the running window (from the tray, too)
//   PROGRAM --connect     the connect button
//   PROGRAM --disconnect  the disconnect button
//   PROGRAM --change-ip   the one-click IP change the hotkey runs
//
// Exit status: 0 done, 1 the running window refused (the reason is printed),
// kNoInstanceExitCode no window of this program runs (or it does not answer).
inline constexpr int kNoInstanceExitCode = 2;
// How long a command waits for the running window's answer.
inline constexpr int kInstanceReplyMs = 5000;

// Whether the command line asks for the start with the desktop session (the main window
// kept in the tray after the login).
bool StartsInTray(int argc, char** argv);

// The command of a command line ("change-ip" for "--change-ip"); nullopt when it names
// none of them.
std::optional<QString> InstanceCommandOf(int argc, char** argv);

// Sends `command`, prints the answer (as `program: ...`) and returns the exit status.
int SendInstanceCommand(platform::InstanceChannel& channel, const QString& command,
                        const QString& program);

// A windowed start claims the program's name for its run. nullopt: this process is the
// running window from now on. Otherwise another runs: the exit status of this start, which
// has shown that window (a plain start) or has nothing to do (the start with the session).
std::optional<int> ClaimInstance(platform::InstanceChannel& channel, int argc, char** argv,
                                 const QString& program);

// The running window's side: checks a command against what the windows show and answers;
// what the command does then runs from the event loop, after the answer went out, as if
// the user had clicked (a box it opens does not hold up the answer).
class InstanceCommands final
{
public:
    struct Dependencies
    {
        const AppState& state;
        MainWindow& main;
        // The login window while it is open; null otherwise.
        std::function<QWidget*()> loginWindow;
        // Whether the one-click change's lockout runs (the window would only warn).
        std::function<bool()> ipChangeLockedOut;
    };

    explicit InstanceCommands(Dependencies deps) : m_deps(std::move(deps)) {}

    platform::InstanceChannel::Reply handle(const QString& command);

private:
    platform::InstanceChannel::Reply show();
    platform::InstanceChannel::Reply connectLine();
    platform::InstanceChannel::Reply disconnectLine();
    platform::InstanceChannel::Reply changeIp();
    void later(std::function<void()> action);

    Dependencies m_deps;
};

} // namespace lumvex
