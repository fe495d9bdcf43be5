/*
 * Runs one VPN dial as a child process and turns what it prints, and how it exits, into a dial
 * state. begin() starts pppd or xl2tpd through startChild(), watch() ties the output pipe and exit
 * descriptor to the event loop, and readOutput() cuts the lines that handleLine() applies to
 * m_facts. A failed PPTP attempt may start again in place, without encryption or as L2TP, under
 * the same handle, log and deadline. Each ending goes through finish(), which acts once: it stops
 * the processes, then removes routes and files, then emits finished().
 */
#include "platform/linux/dialsession.h"

#include "platform/dialerrors.h"
#include "platform/ipv4.h"
#include "platform/linux/dialfiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <net/if.h>
#include <unistd.h>

namespace lumvex::platform {

namespace {

constexpr qsizetype kMaxLineLength = 4096;
constexpr int kReadChunk = 4096;
constexpr int kPollStepMs = 5;

} // namespace

DialSession::DialSession(const LinuxDialerSettings& settings, RouteTable& routes, quint32 handle,
                         const DialEntry& entry, QObject* parent)
    : QObject(parent), m_settings(settings), m_handle(handle), m_entry(entry), m_routes(routes),
      m_xl2tpd(settings, handle)
{
    // Started once in begin(); ipUp() and finish() stop it, and a second attempt does not restart
    // it.
    m_ipUpTimer.setSingleShot(true);
    m_ipUpTimer.setInterval(settings.ipUpTimeoutMs);
    connect(&m_ipUpTimer, &QTimer::timeout, this, [this] { finish(kDialErrorVpnFailed); });
}

DialSession::~DialSession()
{
    // Destroying a running dial blocks for the shutdown wait and still emits finished().
    if (!m_ended)
        hangUp(m_settings.shutdownWaitMs);
    if (m_outputFd >= 0)
        ::close(m_outputFd);
}

void DialSession::begin(const QString& serverIPv4)
{
    m_run.device = m_entry.device;
    m_run.security = m_entry.security;
    m_run.serverIPv4 = serverIPv4;
    m_run.userName = m_entry.userName;
    m_run.linkName = LinkNameFor(m_entry.name);
    m_run.pptpPath = m_settings.pptpPath;

    // The pid file is named after the link, so a live process in it means this entry already has a
    // pppd. m_run.linkName must be set before this test.
    if (ProcessAlive(ReadPidFile(pppPidFile()))) {
        fail(kDialErrorAlreadyDialling);
        return;
    }
    // The address must already be valid, as the parsed value is used without a test. The path is
    // noted before the child can bring up a tunnel.
    m_routes.notePathTo(*ParseDottedIPv4(serverIPv4));
    const int error = m_run.device == DeviceKind::Pptp ? startPppd() : startXl2tpd();
    if (error != 0) {
        fail(error);
        return;
    }
    m_state = kDialStateConnectDevice;
    m_ipUpTimer.start();
}

void DialSession::fail(int error)
{
    finish(error);
}

int DialSession::openOutputPipe()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    // On a second attempt this closes the previous attempt's pipe, whose notifier has to be gone
    // by then.
    if (m_outputFd >= 0)
        ::close(m_outputFd);
    // Only our read end is non-blocking, so the loop in readOutput() stops when the pipe is empty;
    // the caller owns and closes the returned write end.
    m_outputFd = fds[0];
    ::fcntl(m_outputFd, F_SETFL, O_NONBLOCK);
    return fds[1];
}

int DialSession::passwordPipe(int* readEnd)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    // Nothing reads the pipe yet, so the password has to fit in its buffer. The write end is
    // closed right after, which lets the child see the end of input behind the last byte.
    const QByteArray secret = m_entry.password.toUtf8();
    const bool ok = ::write(fds[1], secret.constData(), size_t(secret.size())) == secret.size();
    ::close(fds[1]);
    if (!ok) {
        ::close(fds[0]);
        return -1;
    }
    *readEnd = fds[0];
    return 0;
}

// Starts `program` with the dial's output pipe and the password pipe (descriptor 3); for
// L2TP the password reaches pppd through xl2tpd, which hands its descriptors on.
int DialSession::startChild(const QString& program, const QStringList& arguments, int missingError)
{
    int password = -1;
    const int output = openOutputPipe();
    // When the output pipe fails, the password pipe is never made, and passwordPipe() leaves
    // nothing open on failure, so only `output` may need closing.
    if (output < 0 || passwordPipe(&password) != 0) {
        if (output >= 0)
            ::close(output);
        return kDialErrorPortNotAvailable;
    }
    int error = 0;
    // Our copies of both descriptors are closed after the start, whether it worked or not; while
    // we held the output's write end, reading could never reach end of file.
    m_process =
        ChildProcess::start({program, arguments, m_settings.environment, output, password}, &error);
    ::close(output);
    ::close(password);
    if (!m_process)
        return error == ENOENT ? missingError : kDialErrorPortNotAvailable;
    recordChild();
    watch();
    return 0;
}

int DialSession::startPppd()
{
    if (!IsSafeProgramPath(m_settings.pptpPath))
        return kDialErrorPortNotAvailable;
    // The user name goes in a file only root reads, never on pppd's command line.
    const QString directory = DialDirectory(m_settings.runDirectory, m_handle);
    const QString userFile = directory + QStringLiteral("/ppp-user");
    // The order matters: the run folder, then the dial's folder in it, then the file. A retry
    // comes through here again and replaces the file with one for the changed m_run.
    if (!MakePrivateDir(m_settings.runDirectory) || !MakePrivateDir(directory) ||
        !WritePrivateFile(userFile, PppUserOptionsFile(m_run).toUtf8()))
        return kDialErrorPortNotAvailable;
    return startChild(m_settings.pppdPath, PptpPppdArguments(m_run, userFile),
                      kDialErrorDeviceMissing);
}

int DialSession::startXl2tpd()
{
    const QStringList arguments = m_xl2tpd.prepare(m_run);
    if (arguments.isEmpty())
        return kDialErrorPortNotAvailable;
    return startChild(m_settings.xl2tpdPath, arguments, kDialErrorDeviceTypeMissing);
}

QString DialSession::pppPidFile() const
{
    return m_settings.pppPidDirectory + QStringLiteral("/ppp-%1.pid").arg(m_run.linkName);
}

void DialSession::watch()
{
    // Half a line left by an earlier attempt must not be joined to this child's first line.
    m_pending.clear();
    m_outputNotifier = std::make_unique<QSocketNotifier>(m_outputFd, QSocketNotifier::Read);
    connect(m_outputNotifier.get(), &QSocketNotifier::activated, this, &DialSession::readOutput);
    m_exitNotifier.reset();
    // Without an exit descriptor the dial can still end through a logged line, the deadline or a
    // hang-up.
    if (m_process->exitFd() >= 0) {
        m_exitNotifier =
            std::make_unique<QSocketNotifier>(m_process->exitFd(), QSocketNotifier::Read);
        connect(m_exitNotifier.get(), &QSocketNotifier::activated, this,
                &DialSession::processEnded);
    }
}

void DialSession::readOutput()
{
    if (m_outputFd < 0)
        return;
    char buffer[kReadChunk];
    for (;;) {
        const ssize_t n = ::read(m_outputFd, buffer, sizeof buffer);
        if (n <= 0) {
            // A pipe at end of file stays readable, so an enabled notifier would fire without
            // pause. An empty pipe gives -1 instead and keeps the notifier on.
            if (n == 0 && m_outputNotifier)
                m_outputNotifier->setEnabled(false);
            break;
        }
        m_pending.append(buffer, n);
        qsizetype newline;
        // Reading "ab\ncd" handles "ab" and keeps "cd" until its newline arrives. If a line
        // restarts the dial, m_pending is empty and m_outputFd is the new pipe when handleLine()
        // returns, so the loops carry on with that.
        while ((newline = m_pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_pending.left(newline));
            m_pending.remove(0, newline + 1);
            note(line);
            handleLine(line);
            if (m_ended)
                return;
        }
        // Bounds the memory used by output without newlines: a remainder of 4096 bytes is kept,
        // one of 4097 is dropped.
        if (m_pending.size() > kMaxLineLength)
            m_pending.clear();
    }
}

void DialSession::handleLine(const QString& line)
{
    // While the dial is being ended, lines may still be logged but can no longer start another
    // attempt or change the outcome.
    if (m_ended || m_hangingUp)
        return;
    const PppLogLine parsed = ParsePppLogLine(line);
    // With L2TP our child is xl2tpd, so pppd's exit code is known only from the log.
    if (parsed.event == PppEvent::PppdExited) {
        pppdEnded(parsed.exitCode);
        return;
    }
    if (parsed.event == PppEvent::CallClosed) {
        finish(StateAfterCallClosed(m_facts));
        return;
    }
    // ipUp() must run only on the change from down to up; running it again would reset the traffic
    // baselines.
    const bool wasUp = m_facts.ipUp;
    ApplyLogLine(m_facts, parsed);
    if (!wasUp && m_facts.ipUp)
        ipUp();
    else if (!m_facts.ipUp)
        m_state = ProgressState(m_facts);
}

void DialSession::ipUp()
{
    const quint32 ifIndex = ::if_nametoindex(m_facts.interfaceName.toLatin1().constData());
    const auto local = ParseDottedIPv4(m_facts.localAddress);
    if (ifIndex != 0 && local)
        m_routes.apply(ifIndex, *local);
    // The traffic of this dial is counted from here; an unreadable counter starts at 0.
    m_sentBase = readCounter("tx_bytes").value_or(0);
    m_receivedBase = readCounter("rx_bytes").value_or(0);
    m_ipUpTimer.stop();
    m_state = kDialStateConnected;
    // No later attempt of this dial needs the password.
    m_entry.password.clear();
}

void DialSession::processEnded()
{
    // The last lines may hold facts that decide the outcome. They may also end the dial or put a
    // new child in m_process, so both are tested afterwards.
    readOutput();
    if (m_ended || !m_process || !m_process->reap())
        return;
    m_exitNotifier.reset();
    // A PPTP child is pppd itself and its exit status counts. The end of xl2tpd is a disconnect if
    // the link was up, otherwise an error.
    if (m_run.device == DeviceKind::Pptp)
        pppdEnded(m_process->exitStatus());
    else
        finish(m_facts.ipUp ? kDialStateDisconnected : kDialErrorPortNotAvailable);
}

void DialSession::pppdEnded(int exitStatus)
{
    if (m_ended)
        return;
    // withoutEncryption is set below, so this retry happens at most once, and only for the
    // Compatible preset. It comes before the L2TP fallback, so one dial can make three attempts:
    // PPTP, PPTP without encryption, L2TP.
    const bool retry = m_run.device == DeviceKind::Pptp &&
                       m_run.security == SecurityPreset::Compatible && !m_run.withoutEncryption &&
                       ShouldRetryWithoutEncryption(exitStatus, m_facts);
    if (retry) {
        // The notifiers go before the process whose descriptor one of them watches. The facts are
        // cleared too, or the old attempt's lines would colour the new one's result.
        m_exitNotifier.reset();
        m_outputNotifier.reset();
        m_process.reset();
        m_run.withoutEncryption = true;
        m_facts = {};
        if (const int error = startPppd())
            finish(error);
        return;
    }
    const int state = StateAfterExit(exitStatus, m_facts, m_run.device);
    if (m_run.device == DeviceKind::Pptp && ShouldDialL2tpAfterPptp(exitStatus, state, m_facts) &&
        ::access(QFile::encodeName(m_settings.xl2tpdPath).constData(), X_OK) == 0) {
        dialL2tpInstead(state);
        return;
    }
    finish(state);
}

void DialSession::dialL2tpInstead(int pptpState)
{
    m_exitNotifier.reset();
    m_outputNotifier.reset();
    m_process.reset();
    note(QStringLiteral("PPTP failed with error %1 (%2); dialling L2TP to %3")
             .arg(pptpState)
             .arg(DialErrorText(pptpState), m_run.serverIPv4));
    // Set before startXl2tpd(), which prepares its files from m_run. As the device is no longer
    // PPTP, pppdEnded() cannot choose this fallback again.
    m_run.device = DeviceKind::L2tp;
    m_run.withoutEncryption = false;
    m_facts = {};
    m_state = kDialStateConnectDevice;
    if (const int error = startXl2tpd())
        finish(error);
}

void DialSession::note(const QString& line)
{
    if (m_log.size() < kMaxDialLogLines)
        m_log.append(line);
}

void DialSession::finish(int state)
{
    if (m_ended)
        return;
    // Set before stopProcesses(), which reads the remaining output and could otherwise come back
    // here.
    m_ended = true;
    m_entry.password.clear();
    m_ipUpTimer.stop();
    stopProcesses(m_settings.shutdownWaitMs);
    // Files go after the processes, because removeFiles() keeps the pid file of a live one.
    m_routes.remove();
    removeFiles();
    m_state = state;
    // Callers such as readOutput() still look at members after this returns, so a slot must not
    // delete the session directly.
    Q_EMIT finished(m_handle, state);
}

void DialSession::hangUp(int waitMs)
{
    if (m_ended)
        return;
    m_hangingUp = true;
    stopProcesses(waitMs);
    finish(kDialStateDisconnected);
}

void DialSession::stopProcesses(int waitMs)
{
    m_outputNotifier.reset();
    m_exitNotifier.reset();
    if (!m_process)
        return;
    // One deadline covers both programs: with 3000 ms, a pppd that takes 1000 leaves 2000 for
    // xl2tpd. A negative wait becomes 0, since QDeadlineTimer would take it as forever.
    QDeadlineTimer deadline(qMax(waitMs, 0));
    // An xl2tpd not yet reaped keeps its pid, so its children are still its own.
    const pid_t xl2tpd = m_process->running() ? m_process->pid() : 0;
    // With L2TP, pppd is asked to end first, while xl2tpd still runs.
    const pid_t pppd = m_run.device == DeviceKind::L2tp ? m_xl2tpd.pppd(pppPidFile(), xl2tpd) : 0;
    if (pppd > 0) {
        ::kill(pppd, SIGTERM);
        while (ProcessAlive(pppd) && !deadline.hasExpired())
            QThread::msleep(kPollStepMs);
    }
    m_process->terminate(int(deadline.remainingTime()));
    if (pppd > 0 && ProcessAlive(pppd))
        ::kill(pppd, SIGKILL);
    // On a hang-up this brings the programs' last words into the log.
    readOutput();
}

void DialSession::recordChild()
{
    // A service that is killed leaves this behind for the next one to end the child with.
    if (MakePrivateDir(m_settings.runDirectory))
        WritePrivateFile(ChildPidFile(m_settings.runDirectory, m_handle),
                         QByteArray::number(qint64(m_process->pid())) + '\n');
}

void DialSession::removeFiles()
{
    QFile::remove(ChildPidFile(m_settings.runDirectory, m_handle));
    QDir(DialDirectory(m_settings.runDirectory, m_handle)).removeRecursively();
    // pppd removes its pid files (ppp-<link>.pid, <interface>.pid) unless it was killed.
    QStringList pidFiles{pppPidFile()};
    if (!m_facts.interfaceName.isEmpty())
        pidFiles << m_settings.pppPidDirectory + QLatin1Char('/') + m_facts.interfaceName +
                        QStringLiteral(".pid");
    for (const QString& path : pidFiles) {
        const pid_t pid = ReadPidFile(path);
        // A live process keeps its file: when begin() refuses an entry that is already dialled,
        // the file belongs to that other pppd.
        if (pid > 0 && !ProcessAlive(pid))
            QFile::remove(path);
    }
}

std::optional<quint64> DialSession::readCounter(const char* name) const
{
    if (m_facts.interfaceName.isEmpty())
        return std::nullopt;
    // For ppp0 and tx_bytes this is class/net/ppp0/statistics/tx_bytes below the sysfs root.
    QFile file(QStringLiteral("%1/class/net/%2/statistics/%3")
                   .arg(m_settings.sysfsRoot, m_facts.interfaceName, QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const quint64 value = file.readAll().trimmed().toULongLong(&ok);
    return ok ? std::optional<quint64>(value) : std::nullopt;
}

TunnelInfo DialSession::tunnel() const
{
    if (m_ended || m_state != kDialStateConnected)
        return {kDialErrorNotConnected, {}, {}, {}};
    return {0, m_facts.localAddress, m_facts.remoteAddress, m_facts.interfaceName};
}

TrafficCounters DialSession::counters() const
{
    if (m_ended || m_state != kDialStateConnected)
        return {kDialErrorNotConnected, 0, 0};
    // An unreadable counter falls back to its baseline and so reports 0. With a baseline of 1000
    // and a counter of 1500 the result is 500; differences of 4 GiB or more wrap to 32 bits.
    const quint64 sent = readCounter("tx_bytes").value_or(m_sentBase);
    const quint64 received = readCounter("rx_bytes").value_or(m_receivedBase);
    return {0, quint32(sent - m_sentBase), quint32(received - m_receivedBase)};
}

void DialSession::resetCounters()
{
    if (m_state != kDialStateConnected)
        return;
    // Only the baseline moves, as the kernel's counters are left alone; a failed read keeps the
    // old one.
    m_sentBase = readCounter("tx_bytes").value_or(m_sentBase);
    m_receivedBase = readCounter("rx_bytes").value_or(m_receivedBase);
}

} // namespace lumvex::platform
