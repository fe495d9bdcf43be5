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

// The three results are unnamed because the reply is built from the Outcome the work gives. A dial
// that fails is still a normal reply carrying an error number; bad arguments and a name in use
// give a D-Bus error.
QString NetworkService::Dial(const QString& name, const QString& serverAddress, uint device,
                             const QString& userName, const QByteArray& password, uint security,
                             int&, QString&, uint&)
{
    // Read now and captured by value: the message belongs to the call in progress, while the work
    // runs only once the caller is authorized.
    const QString sender = message().service();
    const DialEntryArguments args{name, serverAddress, device, userName, password, security};
    serveDial(ns::kDial, Kind::Change, [this, sender, args]() -> Step {
        const auto checked = CheckDialEntry(args);
        if (const auto* error = std::get_if<ArgumentError>(&checked))
            return Outcome{{}, ErrorNameOf(*error), error->text, {}};
        const platform::DialEntry& entry = std::get<platform::DialEntry>(checked);
        const QString owner = m_holdings.ownership.entryOwner(entry.name);
        // A name is refused only while another client that is still connected owns it; an entry of
        // the caller itself, or of a client gone from the bus, does not stop the dial.
        if (!owner.isEmpty() && owner != sender && m_clients.connected(owner))
            return Outcome{{},
                           ns::kErrorBusy,
                           QStringLiteral("Another client has an entry of this name; nothing was "
                                          "dialled."),
                           {}};
        // `entry` refers into `checked`, which ends with this step, so the capture copies the
        // whole entry for the dialer's thread.
        return DialJob{
            [entry](Dialer& dialer) {
                const auto answer = [&entry](ns::DialOutcome outcome, int error,
                                             const QString& text, quint32 handle) {
                    // The order of the reply counts, as the step after the job reads the handle at
                    // index 3. A dial started with handle 7 gives its outcome name, 0, an empty
                    // text and 7; a failure gives handle 0 and is logged by its error.
                    const QString log = error == 0 ? handleText(handle) : errorLog(error);
                    return Outcome{{ns::DialOutcomeName(outcome), error, text, uint(handle)},
                                   {},
                                   {},
                                   DescribeEntry(entry) + QStringLiteral(": ") + log};
                };
                if (const int error = dialer.writeEntry(entry); error != 0)
                    return answer(ns::DialOutcome::EntryRefused, error,
                                  platform::DialErrorText(error), 0);
                const platform::DialStart start = dialer.startDial(entry.name);
                if (start.error != 0) {
                    // Fetched before the entry is deleted, so that the text is the one left by the
                    // failed start. The entry goes because no owner is recorded for a dial that
                    // did not start.
                    const QString text = dialer.lastErrorText();
                    dialer.deleteEntry(entry.name);
                    return answer(ns::DialOutcome::NotStarted, start.error, text, 0);
                }
                return answer(ns::DialOutcome::Started, 0, QString(), start.handle);
            },
            [this, sender, entryName = entry.name](Outcome& outcome) {
                // A reply with fewer values also reads as 0 here, which means there is no dial to
                // record. Recording comes before the reply goes, so the client's first HangUp or
                // ReadCounters with this handle finds it owned.
                const quint32 handle = outcome.reply.value(3).toUInt();
                if (handle == 0)
                    return;
                m_holdings.ownership.addEntry(sender, entryName);
                m_holdings.ownership.addDial(sender, handle);
                m_news.follow(handle, sender, entryName);
            }};
    });
    return {};
}

int NetworkService::HangUp(uint handle, int waitMs)
{
    const QString sender = message().service();
    serveDial(ns::kHangUp, Kind::Change, [this, sender, handle, waitMs]() -> Step {
        const auto wait = CheckHangUpWait(waitMs);
        if (const auto* error = std::get_if<ArgumentError>(&wait))
            return Outcome{{}, ErrorNameOf(*error), error->text, {}};
        // A handle the caller does not own is answered with 0, as a successful hang-up is, and
        // neither the dialer nor the records are touched.
        if (!m_holdings.ownership.ownsDial(sender, handle))
            return Outcome{{0}, {}, {}, {}};
        // Nothing more of this dial goes to its client; its entry goes with it.
        const QString entry = m_news.forget(handle);
        m_holdings.ownership.removeDial(handle);
        if (!entry.isEmpty())
            m_holdings.ownership.removeEntry(entry);
        return DialJob{
            [handle, waitMs, entry](Dialer& dialer) {
                // The dial is ended before its entry is deleted, and the hang-up's error alone
                // makes the reply; handle 7 without an error is logged as "handle 7: done".
                const int error = dialer.hangUp(handle, waitMs);
                if (!entry.isEmpty())
                    dialer.deleteEntry(entry);
                return Outcome{
                    {error}, {}, {}, handleText(handle) + QStringLiteral(": ") + errorLog(error)};
            },
            {}};
    });
    return 0;
}

int NetworkService::ReadCounters(uint handle, uint&, uint&)
{
    const QString sender = message().service();
    serveDial(ns::kReadCounters, Kind::Read, [this, sender, handle]() -> Step {
        // The zeros are unsigned so that the reply has the same types as a successful one: an
        // error, then two uints.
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

void NetworkService::entryDone(const QString& entryName)
{
    // The dial carries a copy; the entry (and its password) need not stay.
    m_holdings.ownership.removeEntry(entryName);
    // No call waits for this deletion, so its result is dropped; it is still queued because the
    // dialer works on its own thread.
    m_parts.dialer.run<int>([entryName](Dialer& dialer) { return dialer.deleteEntry(entryName); },
                            this, [](const int&) {});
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
        // The program is tested first: when xl2tpd is missing or not executable the answer is
        // Unavailable, whatever the flag says.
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
        // A failed write is answered with false and a log line, not with a D-Bus error.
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
