#include "platform/linux/linuxdialer.h"

#include "platform/dialerrors.h"
#include "platform/linux/childprocess.h"
#include "platform/linux/dialfiles.h"
#include "platform/linux/dialsession.h"
#include "platform/linux/pppoptions.h"
#include "platform/serveraddress.h"

#include <QFile>
#include <unistd.h>

namespace lumvex::platform {

namespace {

// Finished dials kept for status queries.
constexpr size_t kKeptSessions = 8;
constexpr int kModprobeWaitMs = 5000;

} // namespace

LinuxDialer::LinuxDialer(LinuxDialerSettings settings, RouteTable& routes, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_routes(routes)
{
}

LinuxDialer::~LinuxDialer()
{
    // Sessions may finish while they are being destroyed; disconnecting first keeps
    // sessionFinished() from running on a dialer that is going away.
    for (const auto& [handle, dial] : m_sessions)
        dial->disconnect(this);
    m_sessions.clear(); // each hangs up its dial
}

int LinuxDialer::writeEntry(const DialEntry& entry)
{
    m_entries.insert(entry.name.toLower(), entry);
    m_dialledEntries.remove(entry.name.toLower());
    return 0;
}

bool LinuxDialer::entryExists(const QString& name)
{
    return m_entries.contains(name.toLower());
}

QString LinuxDialer::entryServerAddress(const QString& name)
{
    return m_entries.value(name.toLower()).serverAddress;
}

int LinuxDialer::deleteEntry(const QString& name)
{
    // The mark must go with the entry, or sessionFinished() would create an empty entry under this
    // name through operator[].
    m_dialledEntries.remove(name.toLower());
    return m_entries.remove(name.toLower()) > 0 ? 0 : kDialErrorEntryNotFound;
}

int LinuxDialer::startError(int error)
{
    m_lastError = DialErrorText(error);
    return error;
}

DialStart LinuxDialer::startDial(const QString& entryName)
{
    const auto found = m_entries.constFind(entryName.toLower());
    if (found == m_entries.constEnd())
        return {startError(kDialErrorEntryNotFound), 0};
    if (!activeConnection().entryName.isEmpty())
        return {startError(kDialErrorAlreadyDialling), 0};
    if (::geteuid() != 0)
        return {startError(kDialErrorNoPrivilege), 0};
    const DialEntry entry = *found;
    if (::access(QFile::encodeName(m_settings.pppdPath).constData(), X_OK) != 0)
        return {startError(kDialErrorDeviceMissing), 0};
    const QString helper =
        entry.device == DeviceKind::Pptp ? m_settings.pptpPath : m_settings.xl2tpdPath;
    if (::access(QFile::encodeName(helper).constData(), X_OK) != 0)
        return {startError(kDialErrorDeviceTypeMissing), 0};
    // The caller resolved the server's name: the address its routes were made for is the
    // one dialled. A name is never looked up here.
    const QString address = CheckedServerIPv4(entry.serverAddress.trimmed());
    if (address.isEmpty())
        return {startError(kDialErrorBadAddress), 0};

    const quint32 handle = m_nextHandle++;
    auto owned = std::make_unique<DialSession>(m_settings, m_routes, handle, entry);
    DialSession* dial = owned.get();
    connect(dial, &DialSession::finished, this, &LinuxDialer::sessionFinished);
    m_sessions.emplace(handle, std::move(owned));
    m_dialledEntries.insert(entryName.toLower());
    m_lastError.clear();
    dial->begin(address);
    dropOldSessions();
    return {0, handle};
}

DialSession* LinuxDialer::session(quint32 handle) const
{
    const auto it = m_sessions.find(handle);
    return it == m_sessions.end() ? nullptr : it->second.get();
}

// Clears the password only while the mark is set, so an entry written again since the dial began
// keeps its new one.
void LinuxDialer::sessionFinished(quint32 handle, int state)
{
    if (IsDialError(state))
        m_lastError = DialErrorText(state);
    if (const DialSession* dial = session(handle)) {
        const QString name = dial->entryName().toLower();
        if (m_dialledEntries.remove(name))
            m_entries[name].password.clear();
    }
}

void LinuxDialer::dropOldSessions()
{
    // The map is ordered by handle, so begin() is the oldest dial: with handles 1 to 9 stored, 1
    // goes. A dial still running stops the loop, even if later ones have ended.
    while (m_sessions.size() > kKeptSessions) {
        auto oldest = m_sessions.begin();
        if (!oldest->second->ended())
            break;
        m_sessions.erase(oldest);
    }
}

// The first field only tells whether the handle is known. A failed dial gives 0 there and carries
// its error in the state.
DialStatus LinuxDialer::dialStatus(quint32 handle)
{
    const DialSession* dial = session(handle);
    if (!dial)
        return {kDialErrorInvalidHandle, kDialStateDisconnected, QStringLiteral("Disconnected")};
    const int state = dial->state();
    QString text;
    if (state == kDialStateConnected)
        text = kConnectedText;
    else if (state == kDialStateDisconnected)
        text = QStringLiteral("Disconnected");
    else if (IsDialError(state))
        text = DialErrorText(state);
    else
        text = QStringLiteral("Dialling");
    return {0, state, text};
}

QString LinuxDialer::lastErrorText()
{
    return m_lastError;
}

TunnelInfo LinuxDialer::tunnel(quint32 handle)
{
    const DialSession* dial = session(handle);
    return dial ? dial->tunnel() : TunnelInfo{kDialErrorInvalidHandle, {}, {}, {}};
}

QStringList LinuxDialer::dialLog(quint32 handle, int from)
{
    // A negative start counts as 0 and one past the end gives an empty list, so passing the number
    // of lines already read returns just the newer ones.
    const DialSession* dial = session(handle);
    return dial ? dial->log().mid(qMax(from, 0)) : QStringList();
}

TrafficCounters LinuxDialer::counters(quint32 handle)
{
    const DialSession* dial = session(handle);
    return dial ? dial->counters() : TrafficCounters{kDialErrorInvalidHandle, 0, 0};
}

void LinuxDialer::resetCounters(quint32 handle)
{
    if (DialSession* dial = session(handle))
        dial->resetCounters();
}

// An unknown handle also gives 0: there is nothing left to hang up.
int LinuxDialer::hangUp(quint32 handle, int waitMs)
{
    if (DialSession* dial = session(handle))
        dial->hangUp(waitMs);
    return 0;
}

ActiveConnection LinuxDialer::activeConnection()
{
    for (const auto& [handle, dial] : m_sessions) {
        if (!dial->ended())
            return {dial->entryName(), handle};
    }
    return {};
}

int LinuxDialer::prepareL2tp()
{
    if (::access(QFile::encodeName(m_settings.xl2tpdPath).constData(), X_OK) != 0)
        return kDialErrorDeviceTypeMissing;
    // Kernel support where it can be loaded; without it xl2tpd carries PPP itself.
    for (const char* module : {"l2tp_ppp", "l2tp_netlink"}) {
        // Failure to start modprobe or to load a module is ignored. Each module may take up to
        // five seconds, so this call can block for about ten.
        int error = 0;
        const auto modprobe =
            ChildProcess::start({m_settings.modprobePath,
                                 {QStringLiteral("-q"), QString::fromLatin1(module)},
                                 m_settings.environment},
                                &error);
        if (modprobe && !modprobe->waitForExit(kModprobeWaitMs))
            modprobe->terminate(0);
    }
    return MakePrivateDir(m_settings.runDirectory) ? 0 : kDialErrorPortNotAvailable;
}

} // namespace lumvex::platform
