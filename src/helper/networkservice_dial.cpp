// The dial methods of the network service: checked here, run by the dialer on its thread.
#include "helper/dialarguments.h"
#include "helper/dialerthread.h"
#include "helper/l2tpflagfile.h"
#include "helper/networkservice.h"
#include "helper/servicelog.h"
#include "platform/dialerrors.h"

#include <QFile>
#include <unistd.h>

namespace lumvex::helper {

namespace ns = netservice;
using platform::Dialer;

namespace {

const QString kDisconnectedText = QStringLiteral("Disconnected");

QString handleText(quint32 handle)
{
    return QStringLiteral("handle %1").arg(handle);
}

QString errorLog(int error)
{
    return error == 0
               ? QStringLiteral("done")
               : QStringLiteral("error %1 (%2)").arg(error).arg(platform::DialErrorText(error));
}

} // namespace

int NetworkService::WriteDialEntry(const QString& name, const QString& serverAddress, uint device,
                                   const QString& userName, const QByteArray& password,
                                   uint security)
{
    const QString sender = message().service();
    const DialEntryArguments args{name, serverAddress, device, userName, password, security};
    serveDial(ns::kWriteDialEntry, Kind::Read, [this, sender, args]() -> Step {
        const auto checked = CheckDialEntry(args);
        if (const auto* error = std::get_if<ArgumentError>(&checked))
            return Outcome{{}, ErrorNameOf(*error), error->text, {}};
        const platform::DialEntry& entry = std::get<platform::DialEntry>(checked);
        const QString owner = m_holdings.ownership.entryOwner(entry.name);
        if (!owner.isEmpty() && owner != sender && m_clients.connected(owner))
            return Outcome{{},
                           ns::kErrorBusy,
                           QStringLiteral("Another client has an entry of this name; nothing was "
                                          "written."),
                           {}};
        return DialJob{
            [entry](Dialer& dialer) {
                const int error = dialer.writeEntry(entry);
                return Outcome{
                    {error}, {}, {}, DescribeEntry(entry) + QStringLiteral(": ") + errorLog(error)};
            },
            [this, sender, entryName = entry.name](Outcome& outcome) {
                if (outcome.reply.value(0).toInt() == 0)
                    m_holdings.ownership.addEntry(sender, entryName);
            }};
    });
    return 0;
}

bool NetworkService::DialEntryExists(const QString& name)
{
    const QString sender = message().service();
    serveDial(ns::kDialEntryExists, Kind::Read, [this, sender, name]() -> Step {
        const auto checked = CheckEntryName(name);
        if (const auto* error = std::get_if<ArgumentError>(&checked))
            return Outcome{{}, ErrorNameOf(*error), error->text, {}};
        if (!m_holdings.ownership.ownsEntry(sender, name))
            return Outcome{{false}, {}, {}, {}};
        return DialJob{[name](Dialer& dialer) {
                           return Outcome{{dialer.entryExists(name)}, {}, {}, {}};
                       },
                       {}};
    });
    return false;
}

QString NetworkService::DialEntryServerAddress(const QString& name)
{
    const QString sender = message().service();
    serveDial(ns::kDialEntryServerAddress, Kind::Read, [this, sender, name]() -> Step {
        const auto checked = CheckEntryName(name);
        if (const auto* error = std::get_if<ArgumentError>(&checked))
            return Outcome{{}, ErrorNameOf(*error), error->text, {}};
        if (!m_holdings.ownership.ownsEntry(sender, name))
            return Outcome{{QString()}, {}, {}, {}};
        return DialJob{[name](Dialer& dialer) {
                           return Outcome{{dialer.entryServerAddress(name)}, {}, {}, {}};
                       },
                       {}};
    });
    return {};
}

int NetworkService::DeleteDialEntry(const QString& name)
{
    const QString sender = message().service();
    serveDial(ns::kDeleteDialEntry, Kind::Read, [this, sender, name]() -> Step {
        const auto checked = CheckEntryName(name);
        if (const auto* error = std::get_if<ArgumentError>(&checked))
            return Outcome{{}, ErrorNameOf(*error), error->text, {}};
        if (!m_holdings.ownership.ownsEntry(sender, name))
            return Outcome{{platform::kDialErrorEntryNotFound}, {}, {}, {}};
        return DialJob{[name](Dialer& dialer) {
                           const int error = dialer.deleteEntry(name);
                           return Outcome{{error},
                                          {},
                                          {},
                                          Quoted(name) + QStringLiteral(": ") + errorLog(error)};
                       },
                       [this, name](Outcome&) { m_holdings.ownership.removeEntry(name); }};
    });
    return 0;
}

int NetworkService::StartDial(const QString& name, uint&)
{
    const QString sender = message().service();
    serveDial(ns::kStartDial, Kind::Change, [this, sender, name]() -> Step {
        const auto checked = CheckEntryName(name);
        if (const auto* error = std::get_if<ArgumentError>(&checked))
            return Outcome{{}, ErrorNameOf(*error), error->text, {}};
        if (!m_holdings.ownership.ownsEntry(sender, name))
            return Outcome{{platform::kDialErrorEntryNotFound, 0u}, {}, {}, {}};
        return DialJob{[name](Dialer& dialer) {
                           const platform::DialStart start = dialer.startDial(name);
                           const QString log =
                               start.error == 0 ? handleText(start.handle) : errorLog(start.error);
                           return Outcome{{start.error, uint(start.handle)},
                                          {},
                                          {},
                                          Quoted(name) + QStringLiteral(": ") + log};
                       },
                       [this, sender](Outcome& outcome) {
                           m_holdings.lastDialClient = sender;
                           const quint32 handle = outcome.reply.value(1).toUInt();
                           if (handle != 0)
                               m_holdings.ownership.addDial(sender, handle);
                       }};
    });
    return 0;
}

int NetworkService::DialStatus(uint handle, int&, QString&)
{
    const QString sender = message().service();
    serveDial(ns::kDialStatus, Kind::Read, [this, sender, handle]() -> Step {
        if (!m_holdings.ownership.ownsDial(sender, handle))
            return Outcome{{platform::kDialErrorInvalidHandle, platform::kDialStateDisconnected,
                            kDisconnectedText},
                           {},
                           {},
                           {}};
        return DialJob{[handle](Dialer& dialer) {
                           const platform::DialStatus status = dialer.dialStatus(handle);
                           return Outcome{{status.error, status.state, status.text}, {}, {}, {}};
                       },
                       {}};
    });
    return 0;
}

QString NetworkService::LastDialError()
{
    const QString sender = message().service();
    serveDial(ns::kLastDialError, Kind::Read, [this, sender]() -> Step {
        if (m_holdings.lastDialClient != sender)
            return Outcome{{QString()}, {}, {}, {}};
        return DialJob{[](Dialer& dialer) {
                           return Outcome{{dialer.lastErrorText()}, {}, {}, {}};
                       },
                       {}};
    });
    return {};
}

int NetworkService::DialLog(uint handle, int from, QStringList&)
{
    const QString sender = message().service();
    serveDial(ns::kDialLog, Kind::Read, [this, sender, handle, from]() -> Step {
        if (!m_holdings.ownership.ownsDial(sender, handle))
            return Outcome{{platform::kDialErrorInvalidHandle, QStringList()}, {}, {}, {}};
        return DialJob{[handle, from](Dialer& dialer) {
                           return Outcome{{0, dialer.dialLog(handle, qMax(from, 0))}, {}, {}, {}};
                       },
                       {}};
    });
    return 0;
}

int NetworkService::DialTunnel(uint handle, QString&, QString&, QString&)
{
    const QString sender = message().service();
    serveDial(ns::kDialTunnel, Kind::Read, [this, sender, handle]() -> Step {
        if (!m_holdings.ownership.ownsDial(sender, handle))
            return Outcome{
                {platform::kDialErrorInvalidHandle, QString(), QString(), QString()}, {}, {}, {}};
        return DialJob{
            [handle](Dialer& dialer) {
                const platform::TunnelInfo t = dialer.tunnel(handle);
                return Outcome{
                    {t.error, t.clientAddress, t.serverAddress, t.interfaceName}, {}, {}, {}};
            },
            {}};
    });
    return 0;
}

int NetworkService::DialCounters(uint handle, uint&, uint&)
{
    const QString sender = message().service();
    serveDial(ns::kDialCounters, Kind::Read, [this, sender, handle]() -> Step {
        if (!m_holdings.ownership.ownsDial(sender, handle))
            return Outcome{{platform::kDialErrorInvalidHandle, 0u, 0u}, {}, {}, {}};
        return DialJob{
            [handle](Dialer& dialer) {
                const platform::TrafficCounters c = dialer.counters(handle);
                return Outcome{{c.error, uint(c.sentBytes), uint(c.receivedBytes)}, {}, {}, {}};
            },
            {}};
    });
    return 0;
}

void NetworkService::ResetDialCounters(uint handle)
{
    const QString sender = message().service();
    serveDial(ns::kResetDialCounters, Kind::Read, [this, sender, handle]() -> Step {
        if (!m_holdings.ownership.ownsDial(sender, handle))
            return Outcome{};
        return DialJob{[handle](Dialer& dialer) {
                           dialer.resetCounters(handle);
                           return Outcome{};
                       },
                       {}};
    });
}

int NetworkService::HangUp(uint handle, int waitMs)
{
    const QString sender = message().service();
    serveDial(ns::kHangUp, Kind::Change, [this, sender, handle, waitMs]() -> Step {
        const auto wait = CheckHangUpWait(waitMs);
        if (const auto* error = std::get_if<ArgumentError>(&wait))
            return Outcome{{}, ErrorNameOf(*error), error->text, {}};
        if (!m_holdings.ownership.ownsDial(sender, handle))
            return Outcome{{0}, {}, {}, {}};
        return DialJob{
            [handle, waitMs](Dialer& dialer) {
                const int error = dialer.hangUp(handle, waitMs);
                return Outcome{
                    {error}, {}, {}, handleText(handle) + QStringLiteral(": ") + errorLog(error)};
            },
            {}};
    });
    return 0;
}

QString NetworkService::ActiveDial(uint&)
{
    const QString sender = message().service();
    serveDial(ns::kActiveDial, Kind::Read, [this, sender]() -> Step {
        return DialJob{
            [](Dialer& dialer) {
                const platform::ActiveConnection a = dialer.activeConnection();
                return Outcome{{a.entryName, uint(a.handle)}, {}, {}, {}};
            },
            [this, sender](Outcome& outcome) {
                if (!m_holdings.ownership.ownsDial(sender, outcome.reply.value(1).toUInt()))
                    outcome.reply = {QString(), 0u};
            }};
    });
    return {};
}

int NetworkService::PrepareL2tp()
{
    serveDial(ns::kPrepareL2tp, Kind::Read, []() -> Step {
        return DialJob{[](Dialer& dialer) {
                           const int error = dialer.prepareL2tp();
                           return Outcome{{error}, {}, {}, errorLog(error)};
                       },
                       {}};
    });
    return 0;
}

QString NetworkService::L2tpIpsecFlag()
{
    serveDial(ns::kL2tpIpsecFlag, Kind::Read, [this]() -> Step {
        const QByteArray xl2tpd = QFile::encodeName(m_parts.dialer.settings().xl2tpdPath);
        const ns::L2tpFlag flag = ::access(xl2tpd.constData(), X_OK) != 0
                                      ? ns::L2tpFlag::Unavailable
                                  : m_parts.l2tpFlag.isSet() ? ns::L2tpFlag::Set
                                                             : ns::L2tpFlag::NotSet;
        return Outcome{{ns::L2tpFlagName(flag)}, {}, {}, {}};
    });
    return {};
}

bool NetworkService::SetL2tpIpsecFlag()
{
    serveDial(ns::kSetL2tpIpsecFlag, Kind::Read, [this]() -> Step {
        const bool stored = m_parts.l2tpFlag.set();
        return Outcome{{stored},
                       {},
                       {},
                       stored ? QStringLiteral("set in ") + m_parts.l2tpFlag.path()
                              : QStringLiteral("cannot write ") + m_parts.l2tpFlag.path()};
    });
    return false;
}

} // namespace lumvex::helper
