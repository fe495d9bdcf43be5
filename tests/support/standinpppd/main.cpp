// A stand-in for pppd in tests (the kernel here has no PPP). It takes pppd's command line,
// refuses what pppd would refuse (exit 2), reads the password from the passwordfd
// descriptor, makes a TUN interface named like pppd's (pppN) with the tunnel addresses,
// prints pppd's log lines and ends as its script says, or with 5 on SIGTERM. SIGUSR1 to a
// connected run loses the link at once, as drop_after_ms does (exit 15).
//
// Script: the file named by LUMVEX_STANDIN_PPPD_CONFIG, lines "key=value"; a key written
// "<ipparam>:key" applies only to the run with that ipparam. Keys:
//   record=DIR          write DIR/<ipparam>-<pid>.json with what this run got
//   piddir=DIR          where ppp-<linkname>.pid goes (pppd: /run)
//   local=, remote=     tunnel addresses (10.99.0.2, 10.99.0.1)
//   outcome=connect | auth-fail | mppe-refused | exit | silent
//   exit=N, lines=a|b   for outcome=exit: log lines, then exit status N
//   drop_after_ms=N     once connected, lose the link after N ms (exit 15)
//   pty=run             with a pty option: run that command (through /bin/sh, as pppd does)
//                       with the tty on a socket pair, and end as pppd does when it ends
//                       before the link is up ("Modem hangup", exit 16)
//   wire=client|server  over the tty: the client sends PAP with its user and password and
//                       waits for the answer; the server records them and answers
//   accept_user=, accept_password=   what the wire server accepts
#include "options.h"
#include "wire.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

// Null-terminated array of the process's environment; main() copies it into the record.
extern char** environ;

namespace {

// These are pppd's own exit statuses, which whoever started the run interprets, so they must not
// be renumbered.
constexpr int kExitOptionError = 2;
constexpr int kExitUserRequest = 5;
constexpr int kExitNegotiationFailed = 10;
constexpr int kExitPeerDead = 15;
constexpr int kExitHangup = 16;
constexpr int kExitAuthFailed = 19;

// Carries signals from the handler into the poll() loops: [0] is polled, [1] is written by
// onSignal().
int g_signalPipe[2] = {-1, -1};
int g_logFd = STDOUT_FILENO;

// Does nothing but write the signal's number as one byte, since few calls are allowed in a
// handler. The loops read it back and act on it in normal code.
void onSignal(int signal)
{
    const char c = char(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

// Writes straight to the descriptor, so each line is out at once and none is lost in a buffer when
// the run ends with _exit().
void log(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    [[maybe_unused]] const ssize_t n = ::write(g_logFd, bytes.constData(), size_t(bytes.size()));
}

QHash<QString, QString> loadScript(const QString& ipparam)
{
    QHash<QString, QString> plain;
    QHash<QString, QString> specific;
    QFile file(qEnvironmentVariable("LUMVEX_STANDIN_PPPD_CONFIG"));
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& raw : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            // Skips lines without "=" and lines with nothing before it. Only the first "=" splits,
            // so a value may contain more of them.
            if (eq <= 0)
                continue;
            QString key = line.left(eq);
            const QString value = line.mid(eq + 1);
            // Looked for in the key only, so a colon in a value does no harm.
            const qsizetype colon = key.indexOf(QLatin1Char(':'));
            if (colon < 0)
                plain.insert(key, value);
            else if (key.left(colon) == ipparam)
                specific.insert(key.mid(colon + 1), value);
        }
    }
    // Merged last, so that a key for this ipparam wins over the general one wherever the two stand
    // in the file.
    plain.insert(specific);
    return plain;
}

// Reads up to end of file, so it blocks until the writing ends of the pipe are closed. It also
// closes the descriptor.
QByteArray readAll(int fd)
{
    QByteArray out;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        out.append(buffer, n);
    ::close(fd);
    return out;
}

// Returns the descriptor, or -1. With "ppp%d" the kernel picks a free number, so the real name has
// to be read back from the request. The interface lives as long as the descriptor stays open and
// is gone when the process ends.
int openTun(const QString& wanted, QString* name)
{
    const int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return -1;
    ifreq ifr{};
    // Without IFF_NO_PI each packet would begin with four extra bytes, and echo() expects the IP
    // header at offset 0.
    ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
    // Copies one byte less than the field holds; the request was zeroed, so the name stays
    // terminated.
    std::strncpy(ifr.ifr_name, wanted.toLatin1().constData(), IFNAMSIZ - 1);
    if (::ioctl(fd, TUNSETIFF, &ifr) < 0) {
        ::close(fd);
        return -1;
    }
    *name = QString::fromLatin1(ifr.ifr_name);
    return fd;
}

bool configure(const QString& name, const QString& local, const QString& remote)
{
    // The socket carries no traffic; the interface ioctls just need one to work on.
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, name.toLatin1().constData(), IFNAMSIZ - 1);
    auto setAddress = [&](unsigned long request, const QString& text) {
        auto* in = reinterpret_cast<sockaddr_in*>(&ifr.ifr_addr);
        in->sin_family = AF_INET;
        ::inet_pton(AF_INET, text.toLatin1().constData(), &in->sin_addr);
        return ::ioctl(s, request, &ifr) == 0;
    };
    bool ok = setAddress(SIOCSIFADDR, local) && setAddress(SIOCSIFDSTADDR, remote);
    // The flags share a union with the address in `ifr`, so they are read only after both
    // addresses are set. Reading them first also keeps the flags that the kernel has already given
    // the interface.
    ok = ok && ::ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
    ifr.ifr_flags |= IFF_UP | IFF_RUNNING;
    ok = ok && ::ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
    ::close(s);
    return ok;
}

// The Internet checksum: the complement of the one's complement sum of big-endian 16-bit words.
// The bytes 45 00 01 give 0x4500 + 0x0100 = 0x4600, and the result is 0xB9FF.
quint16 checksum(const unsigned char* data, int length)
{
    quint32 sum = 0;
    for (int i = 0; i + 1 < length; i += 2)
        sum += quint32(data[i] << 8 | data[i + 1]);
    if (length & 1)
        sum += quint32(data[length - 1] << 8);
    // Folds the carries back in: 0x10001 becomes 0x0001 + 1 = 0x0002.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return quint16(~sum);
}

// Answers an IPv4 ICMP echo request read from the tunnel, so traffic flows both ways.
void echo(int tun, unsigned char* packet, ssize_t length)
{
    constexpr int kIcmp = 1;
    constexpr unsigned char kEchoRequest = 8;
    // 28 bytes are the shortest IPv4 header (20) plus the ICMP header (8); the fixed offsets below
    // rely on that much being there.
    if (length < 28 || (packet[0] >> 4) != 4 || packet[9] != kIcmp)
        return;
    // The low four bits count 32-bit words: 0x45 gives 5 * 4 = 20 bytes, and 0x46, with options,
    // gives 24. The length is therefore checked again.
    const int header = (packet[0] & 0x0F) * 4;
    if (length < header + 8 || packet[header] != kEchoRequest)
        return;
    // Swaps source and destination. The IP header's checksum stays valid, because a sum does not
    // depend on the order of its words.
    unsigned char source[4];
    std::memcpy(source, packet + 12, 4);
    std::memcpy(packet + 12, packet + 16, 4);
    std::memcpy(packet + 16, source, 4);
    packet[header] = 0;
    // The checksum field has to be zero while the new checksum is computed over the ICMP part.
    packet[header + 2] = packet[header + 3] = 0;
    const quint16 sum = checksum(packet + header, int(length - header));
    packet[header + 2] = quint8(sum >> 8);
    packet[header + 3] = quint8(sum & 0xFF);
    [[maybe_unused]] const ssize_t n = ::write(tun, packet, size_t(length));
}

// State of one run, passed to the helpers so that each of them can finish it through end().
struct Run
{
    StandinOptions options;
    QHash<QString, QString> script;
    QJsonObject record;
    QString pidFile;
    int tun = -1;

    QString get(const char* key, const char* fallback = "") const
    {
        return script.value(QString::fromLatin1(key), QString::fromLatin1(fallback));
    }

    // Does nothing unless the script names a folder. Each call rewrites the whole file: the one
    // made once connected has no "exit" key, and the one from end() adds it, which tells a live
    // run from a finished one.
    void save() const
    {
        const QString dir = get("record");
        if (dir.isEmpty())
            return;
        QFile file(QStringLiteral("%1/%2-%3.json")
                       .arg(dir, options.value(QStringLiteral("ipparam")))
                       .arg(::getpid()));
        if (file.open(QIODevice::WriteOnly))
            file.write(QJsonDocument(record).toJson());
    }

    // The way out for every run whose options were accepted: it removes the pid file, then writes
    // the record with its status.
    [[noreturn]] void end(int status)
    {
        if (!pidFile.isEmpty())
            QFile::remove(pidFile);
        record.insert(QStringLiteral("exit"), status);
        save();
        // _exit() does not flush stdio, so that is done here; it also skips destructors, and the
        // kernel closes the tunnel, which removes the interface.
        std::fflush(nullptr);
        ::_exit(status);
    }
};

// The wire exchange over the tty; true when the peer accepted us (client) or the request
// came (server).
bool exchange(Run& run, bool server)
{
    ::termios tty{};
    // Left as it was, a terminal would echo, translate bytes and hold input back until a newline,
    // which breaks binary frames. On a socket or pipe tcgetattr() fails and nothing needs
    // changing.
    if (::tcgetattr(STDIN_FILENO, &tty) == 0) {
        ::cfmakeraw(&tty);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &tty);
    }
    // Lives across the reads, because one read may end in the middle of a frame.
    FrameReader reader;
    if (!server) {
        // The client speaks first; its password is the one main() took from passwordfd into the
        // record.
        const QByteArray frame =
            FramePpp(kPapProtocol,
                     PapRequest(1, run.options.value(QStringLiteral("user")).toUtf8(),
                                run.record.value(QStringLiteral("password")).toString().toUtf8()));
        [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, frame.constData(), frame.size());
    }
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_signalPipe[0], POLLIN, 0}};
        // A signal interrupts poll(); the next round then finds its byte in the pipe.
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents)
            run.end(kExitUserRequest);
        char buffer[512];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // The other end is gone before an answer came, which main() reports as a failed
        // authentication.
        if (n <= 0)
            return false;
        for (const QByteArray& f : reader.feed(QByteArray(buffer, n))) {
            if (server) {
                QByteArray user, password;
                // Frames that are not a PAP request are passed over, and the server goes on
                // waiting.
                if (!ReadPapRequest(f, &user, &password))
                    continue;
                run.record.insert(QStringLiteral("wireUser"), QString::fromUtf8(user));
                run.record.insert(QStringLiteral("wirePassword"), QString::fromUtf8(password));
                const bool accepted = user == run.get("accept_user").toUtf8() &&
                                      password == run.get("accept_password").toUtf8();
                // A refusal is sent as well, so that the client can fail by itself rather than
                // wait; this side then ends with the same status.
                const QByteArray answer =
                    FramePpp(kPapProtocol, PapAnswer(accepted ? kPapAck : kPapNak, 1));
                [[maybe_unused]] const ssize_t w =
                    ::write(STDOUT_FILENO, answer.constData(), answer.size());
                return accepted;
            }
            // 0xC0 0x23 is PAP's protocol number in a PPP frame, and the byte after it is the PAP
            // code. Three bytes are needed before looking; frames of other protocols are ignored.
            if (f.size() >= 3 && quint8(f[0]) == 0xC0 && quint8(f[1]) == 0x23)
                return f[2] == char(kPapAck);
        }
    }
}

// pppd's pty option: the command runs with its standard input and output on our end of the
// "tty"; the run ends when the command does (pppd sees the hang-up) or on a signal.
[[noreturn]] void runPty(Run& run, const QString& command)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        run.end(1);
    const QByteArray shellCommand = command.toUtf8();
    const pid_t child = ::fork();
    // The copies made by dup2() stay open across exec, while the original socket ends are
    // close-on-exec and vanish. The child leaves with _exit() if the shell cannot be run, so it
    // never goes on in the parent's code.
    if (child == 0) {
        ::dup2(pair[1], STDIN_FILENO);
        ::dup2(pair[1], STDOUT_FILENO);
        ::execl("/bin/sh", "sh", "-c", shellCommand.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pair[1]);
    // What the command writes is read and thrown away. Our copy of its end is closed above, so
    // read() returns 0 once the command, and whatever else inherited its output, has closed it.
    for (;;) {
        pollfd fds[2] = {{pair[0], POLLIN, 0}, {g_signalPipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        // The command is ended and waited for first, so that no child outlives the run.
        if (fds[1].revents) {
            ::kill(child, SIGTERM);
            ::waitpid(child, nullptr, 0);
            run.end(kExitUserRequest);
        }
        char buffer[512];
        if (::read(pair[0], buffer, sizeof buffer) <= 0)
            break;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // This is the raw status from waitpid(), not the exit code: a command that exits with 1 is
    // recorded as 256 and logged as 0x100.
    run.record.insert(QStringLiteral("ptyStatus"), status);
    log(QStringLiteral("Script %1 finished (pid %2), status = 0x%3")
            .arg(command)
            .arg(child)
            .arg(status, 0, 16));
    log(QStringLiteral("Modem hangup"));
    log(QStringLiteral("Connection terminated."));
    run.end(kExitHangup);
}

// The descriptors open when the program started (before it opened any of its own).
QJsonArray inheritedDescriptors()
{
    QJsonArray out;
    const QStringList names =
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    for (const QString& name : names) {
        // The listing's own descriptor is closed again once it is done.
        if (::fcntl(name.toInt(), F_GETFD) >= 0)
            out << name.toInt();
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    const QJsonArray inherited = inheritedDescriptors();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromUtf8(argv[i]);
    Run run;
    run.options = ParseStandinOptions(arguments);
    // Refused before the script is read, so such a run leaves no record and prints to standard
    // error, not to logfd.
    if (!run.options.error.isEmpty()) {
        std::fprintf(stderr, "pppd: %s\n", qPrintable(run.options.error));
        return kExitOptionError;
    }
    const QString ipparam = run.options.value(QStringLiteral("ipparam"));
    run.script = loadScript(ipparam);
    if (!run.options.value(QStringLiteral("logfd")).isEmpty())
        g_logFd = run.options.value(QStringLiteral("logfd")).toInt();

    ::pipe2(g_signalPipe, O_CLOEXEC);
    // Installed once the pipe exists, since the handler writes to it.
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::signal(SIGHUP, onSignal);
    std::signal(SIGUSR1, onSignal);

    QJsonArray environment;
    for (char** e = environ; *e; ++e)
        environment << QString::fromUtf8(*e);
    run.record = {{QStringLiteral("pid"), int(::getpid())},
                  {QStringLiteral("arguments"), QJsonArray::fromStringList(arguments)},
                  {QStringLiteral("environment"), environment},
                  {QStringLiteral("user"), run.options.value(QStringLiteral("user"))},
                  {QStringLiteral("ipparam"), ipparam},
                  {QStringLiteral("flags"), QJsonArray::fromStringList(run.options.flags)},
                  {QStringLiteral("descriptors"), inherited}};
    // Read before the script's outcome is applied, so even a run that fails at once has its
    // password in the record.
    const QString passwordFd = run.options.value(QStringLiteral("passwordfd"));
    if (!passwordFd.isEmpty())
        run.record.insert(QStringLiteral("password"),
                          QString::fromUtf8(readAll(passwordFd.toInt())));

    const QString outcome = run.get("outcome", "connect");
    const QString wire = run.get("wire");
    // Ends before an interface or a pid file is made. With lines=a|b and exit=7 it logs "a", then
    // "b", and ends with 7; without an exit key the status is 1.
    if (outcome == "exit") {
        for (const QString& line : run.get("lines").split(QLatin1Char('|'), Qt::SkipEmptyParts))
            log(line);
        run.end(run.get("exit", "1").toInt());
    }
    QString name;
    const QString unit = run.options.value(QStringLiteral("unit"));
    // The option unit=3 asks for ppp3; without it the kernel fills in the number.
    run.tun =
        openTun(unit.isEmpty() ? QStringLiteral("ppp%d") : QStringLiteral("ppp") + unit, &name);
    if (run.tun < 0) {
        log(QStringLiteral("Couldn't create the tunnel interface"));
        run.end(1);
    }
    log(QStringLiteral("Using interface ") + name);
    const QString linkName = run.options.value(QStringLiteral("linkname"));
    if (!linkName.isEmpty() && !run.get("piddir").isEmpty()) {
        // Two lines, the process id and the interface name, for instance "1234" and "ppp0". The
        // path is remembered so that end() can remove the file.
        run.pidFile = QStringLiteral("%1/ppp-%2.pid").arg(run.get("piddir"), linkName);
        QFile pid(run.pidFile);
        if (pid.open(QIODevice::WriteOnly))
            pid.write(QByteArray::number(::getpid()) + '\n' + name.toLatin1() + '\n');
    }
    // Used for the log line alone; the device is not opened.
    const QString device =
        run.options.device.isEmpty() ? QStringLiteral("/dev/pts/0") : run.options.device;
    log(QStringLiteral("Connect: %1 <--> %2").arg(name, device));
    const QString pty = run.options.value(QStringLiteral("pty"));
    // Needs both the option and the script's pty=run. runPty() does not return, so the outcomes
    // below do not apply to such a run.
    if (!pty.isEmpty() && run.get("pty") == QLatin1String("run"))
        runPty(run, pty);
    const bool mppe = run.options.has("require-mppe") || run.options.has("require-mppe-128") ||
                      run.options.has("require-mppe-40");
    // Stays connecting until a signal comes. In this state SIGUSR1 also ends it with 5, as there
    // is no link to lose yet.
    if (outcome == "silent") {
        pollfd fd{g_signalPipe[0], POLLIN, 0};
        ::poll(&fd, 1, -1);
        run.end(kExitUserRequest);
    }
    // Any value other than "server" plays the client. A successful exchange does not decide the
    // run: the outcome below still applies.
    if (!wire.isEmpty() && !exchange(run, wire == "server")) {
        log(QStringLiteral("PAP authentication failed"));
        run.end(kExitAuthFailed);
    }
    if (outcome == "auth-fail") {
        log(QStringLiteral("MS-CHAP authentication failed: E=691 Authentication failure"));
        log(QStringLiteral("CHAP authentication failed"));
        run.end(kExitAuthFailed);
    }
    log(QStringLiteral("CHAP authentication succeeded"));
    // A run without one of the require-mppe options ignores this outcome and connects.
    if (outcome == "mppe-refused" && mppe) {
        log(QStringLiteral("MPPE required but peer refused"));
        run.end(kExitNegotiationFailed);
    }
    if (mppe)
        log(QStringLiteral("MPPE 128-bit stateless compression enabled"));
    const QString local = run.get("local", "10.99.0.2");
    const QString remote = run.get("remote", "10.99.0.1");
    if (!configure(name, local, remote)) {
        log(QStringLiteral("Couldn't set the interface addresses"));
        run.end(1);
    }
    log(QStringLiteral("local  IP address ") + local);
    log(QStringLiteral("remote IP address ") + remote);
    // Written only after the addresses are set, so a record without an "exit" key shows that the
    // run got as far as being connected.
    run.save();

    const auto loseLink = [&run] {
        log(QStringLiteral("No response to 5 echo-requests"));
        log(QStringLiteral("Serial link appears to be disconnected."));
        log(QStringLiteral("Connection terminated."));
        run.end(kExitPeerDead);
    };
    // Negative, as by default, means the link stays up; 0 loses it in the first round of the loop.
    const int dropAfter = run.get("drop_after_ms", "-1").toInt();
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        int timeout = -1;
        if (dropAfter >= 0) {
            timespec now{};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            // The nanosecond part may be negative and still adds up: from 10.9 s to 12.1 s is 2 *
            // 1000 - 800 = 1200 ms.
            const long elapsed =
                (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
            // Worked out anew in each round, so traffic does not put the drop off: with 1500
            // wanted and 1200 gone, poll() waits 300 ms.
            timeout = int(qMax(0L, dropAfter - elapsed));
            if (timeout == 0)
                loseLink();
        }
        pollfd fds[2] = {{g_signalPipe[0], POLLIN, 0}, {run.tun, POLLIN, 0}};
        if (::poll(fds, 2, timeout) < 0)
            continue;
        // Looked at before the tunnel, so steady traffic cannot delay a signal. SIGUSR1 loses the
        // link (15); the other handled signals end the run as a user request (5).
        if (fds[0].revents) {
            char signal = 0;
            if (::read(g_signalPipe[0], &signal, 1) == 1 && signal == SIGUSR1)
                loseLink();
            log(QStringLiteral("Terminating on signal 15"));
            log(QStringLiteral("Connection terminated."));
            run.end(kExitUserRequest);
        }
        if (fds[1].revents) {
            unsigned char packet[2048];
            const ssize_t n = ::read(run.tun, packet, sizeof packet);
            if (n > 0)
                echo(run.tun, packet, n);
        }
    }
}
