#pragma once

#include "diallab.h"
#include "systembus.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace lumvex::test {

// The bus's command for lumvexd inside `lab`'s client namespace, with its journal in
// `journalFolder` and the lab's resolver file as the one it changes; `more` follows.
QStringList LumvexdCommand(NetLab& lab, const QString& journalFolder, const QStringList& more = {});

// The command ("ip" and its arguments) that runs `program` with `arguments` in `lab`'s
// client namespace as `uid` (with that user's id as group, no other groups), from a copy
// in `bus`'s shared folder that every user can run.
QStringList CommandAs(const SystemBus& bus, NetLab& lab, uint uid, const QString& program,
                      const QStringList& arguments);

// lumvexd as the bus starts it, inside the client namespace of a DialLab, with the
// stand-in pppd in place of pppd through the service's own command line (a wrapper that
// gives the stand-in its script), a journal folder of its own and the lab's resolver file.
// The test process stays in the lab's client namespace (see DialLab). Needs root.
class ServiceLab
{
public:
    struct Options
    {
        QByteArray polkitRules; // empty: no polkitd (only root may use the service)
        QString xl2tpd = QStringLiteral("/usr/sbin/xl2tpd");
        int idleExitSeconds = 60;
    };

    ServiceLab(const QString& tag, const Options& options);
    ~ServiceLab();
    ServiceLab(const ServiceLab&) = delete;
    ServiceLab& operator=(const ServiceLab&) = delete;

    DialLab& dial() { return *m_dial; }
    NetLab& net() { return m_dial->net(); }
    SystemBus& bus() { return *m_bus; }
    QString journalFolder() const { return m_journal.path(); }
    QString journalFile() const;

    // CommandAs() in the lab.
    QStringList commandAs(uint uid, const QString& program, const QStringList& arguments)
    {
        return CommandAs(*m_bus, net(), uid, program, arguments);
    }

private:
    std::unique_ptr<DialLab> m_dial;
    QTemporaryDir m_journal;
    QTemporaryDir m_tools;
    std::unique_ptr<SystemBus> m_bus;
};

} // namespace lumvex::test
