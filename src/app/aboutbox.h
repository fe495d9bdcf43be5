#pragma once

#include "backend/hosts.h"
#include "common/messagepresenter.h"

#include <QString>

class QObject;

namespace lumvex {

struct LoginState;

// What the about box tells.
struct AboutFacts
{
    QString version;
    // The back-end hosts the program asks (the build's, or their run-time overrides).
    Hosts hosts;
    // The back-end host discovery named; empty before a login.
    QString serviceHost;
    // The caption of the menu item that opens the connection log, as the menu shows it.
    QString connectionLogMenu;

    // The facts of this run: the hosts as the program takes them at its start.
    static AboutFacts ForThisRun(const LoginState& login, const QString& connectionLogMenu);
};

// The about box: the title and version, the back end, the licence and where the logs are,
// in the language of the moment. A message box with one OK button; its text can be
// selected (to copy a host or a command).
class AboutBox
{
public:
    static constexpr const char* kContact = "support@lumvex.net";
    static constexpr const char* kLicenceFile = "/usr/share/doc/lumvex/copyright";
    static constexpr const char* kServiceLogCommand = "journalctl -u lumvexd";

    AboutBox(Messages messages, AboutFacts facts);

    QString caption() const;
    QString text() const;
    // Shows the box modally on `parent`.
    void show(QObject* parent) const;

private:
    Messages m_messages;
    AboutFacts m_facts;
};

} // namespace lumvex
