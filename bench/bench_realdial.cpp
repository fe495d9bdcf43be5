// Real dials, PPTP (128-bit preset) and L2TP (compatible preset): time from the dial's start
// to connected and the hang-up's duration, through lumvexd with the real pppd, pptp and
// xl2tpd against the lab's real servers, beside the same dials made by the bare pppd/pptp
// and xl2tpd command lines in the same namespace (the anchor). Needs root and a kernel
// with PPP: run it through tests/vm/run-in-guest, which provides one, e.g.
//   tests/vm/run-in-guest --cache build/vm -- build/bench/bench_realdial [DIALS]
// The bare L2TP dial counts as connected when its pppd reports the local IP address, as the
// dialer's does: pppd sets the address before it runs /etc/ppp/ip-pre-up and waits for it, and
// passes IPv4 only after that (with IPv6CP up first the interface is already up), so the
// address alone comes early. Its hang-up ends when no dial program is left, as the dialer's
// does; it ends pppd with SIGTERM and then xl2tpd. Both earlier moments are printed as well.
// Each dial starts once the last one has ended on the servers' side as well.
// The service is asked for the dial's state every kServicePollMs: asked back to back, the
// bus calls take the guest's cores from the programs being timed.
// Prints figures and ratios; asserts nothing.
#include "platform/linux/linuxdialer.h"
#include "platform/linux/linuxroutetable.h"
#include "platform/service/servicedialer.h"
#include "realservers.h"
#include "servicelab.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ifaddrs.h>
#include <net/if.h>
#include <unistd.h>

using namespace lumvex;
using namespace lumvex::platform;
using namespace lumvex::test;

namespace {

constexpr int kDefaultDials = 10;
constexpr int kDeadlineMs = 30000;
constexpr int kPollMs = 2;
constexpr int kServicePollMs = 20;
constexpr int kHangUpWaitMs = 5000;
const QString kUser = QStringLiteral("bench");
const QString kPassword = QStringLiteral("bench pass");

struct Figures
{
    QList<double> startCallMs; // the dial's start call returning
    QList<double> connectMs;
    QList<double> hangUpMs;
    // The bare L2TP dial only: the ppp interface's address set, the interface gone.
    QList<double> addressMs;
    QList<double> linkDownMs;
    int failed = 0;
};

double msSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

void print(const char* what, QList<double> ms)
{
    std::sort(ms.begin(), ms.end());
    if (ms.isEmpty()) {
        std::printf("  %-34s no figures\n", what);
        return;
    }
    std::printf("  %-34s min %8.1f  median %8.1f  max %8.1f ms\n", what, ms.first(),
                ms[ms.size() / 2], ms.last());
}

// Whether a ppp interface of this namespace has the tunnel's client address, and is up.
bool tunnelUp()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return false;
    bool up = false;
    for (ifaddrs* a = list; a && !up; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET ||
            std::strncmp(a->ifa_name, "ppp", 3) != 0 || !(a->ifa_flags & IFF_UP))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text,
                    sizeof text);
        up = DialLab::kLocal == QLatin1String(text);
    }
    ::freeifaddrs(list);
    return up;
}

bool waitFor(const std::function<bool()>& done, int pollMs = kPollMs)
{
    const QDeadlineTimer deadline(kDeadlineMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(pollMs);
    }
    return true;
}

bool noDialPrograms(ServiceLab& lab)
{
    return lab.dial().runningPrograms().isEmpty() && !tunnelUp();
}

// Whether the servers have ended the last call too: a dial started while the server's pppd
// still closes the previous one waits for it (pptpd's often by a second).
bool serversSettled(ServiceLab& lab)
{
    return ProgramsIn(lab.net().gateway().name(),
                      {QStringLiteral("pppd"), QStringLiteral("pptpctrl")})
        .isEmpty();
}

// Between dials, untimed: nothing of the last dial is left on either side.
void settle(ServiceLab& lab)
{
    waitFor([&] { return noDialPrograms(lab) && serversSettled(lab); });
}

// Dials through `dialer` (lumvexd's client side, or the Linux dialer in this process).
Figures throughDialer(ServiceLab& lab, Dialer& dialer, DeviceKind device, SecurityPreset preset,
                      int dials, int pollMs)
{
    Figures f;
    for (int i = 0; i < dials; ++i) {
        const QString name = QStringLiteral("bench%1").arg(i);
        dialer.writeEntry({name, NetLab::kServer, device, kUser, kPassword, preset});
        QElapsedTimer timer;
        timer.start();
        const quint32 handle = dialer.startDial(name).handle;
        f.startCallMs << msSince(timer);
        if (!waitFor(
                [&] {
                    QCoreApplication::processEvents(); // the in-process dialer's notifiers
                    return dialer.dialStatus(handle).state == kDialStateConnected;
                },
                pollMs)) {
            ++f.failed;
            dialer.hangUp(handle, kHangUpWaitMs);
            continue;
        }
        f.connectMs << msSince(timer);
        timer.restart();
        dialer.hangUp(handle, kHangUpWaitMs);
        f.hangUpMs << msSince(timer);
        settle(lab);
        dialer.deleteEntry(name);
    }
    return f;
}

// pppd as the dialer's PPTP preset (a) runs it, by hand.
Figures barePptp(ServiceLab& lab, int dials)
{
    Figures f;
    for (int i = 0; i < dials; ++i) {
        int password[2];
        if (::pipe(password) != 0)
            break;
        [[maybe_unused]] const ssize_t n =
            ::write(password[1], kPassword.toUtf8().constData(), kPassword.toUtf8().size());
        ::close(password[1]);
        QProcess pppd;
        pppd.setProcessChannelMode(QProcess::MergedChannels);
        pppd.setChildProcessModifier([fd = password[0]] { ::dup2(fd, 3); });
        QElapsedTimer timer;
        timer.start();
        pppd.start(
            QStringLiteral("/usr/sbin/pppd"),
            QStringList{QStringLiteral("pty"),
                        QStringLiteral("/usr/sbin/pptp %1 --nolaunchpppd").arg(NetLab::kServer)} +
                QString::fromLatin1("nodetach noauth noipdefault nodefaultroute user").split(' ') +
                QStringList{kUser} +
                QString::fromLatin1("plugin passwordfd.so passwordfd 3 refuse-eap refuse-pap "
                                    "refuse-chap refuse-mschap require-mppe-128 nobsdcomp "
                                    "nodeflate ipparam bare linkname bare")
                    .split(' '));
        ::close(password[0]);
        if (!waitFor(tunnelUp)) {
            ++f.failed;
            pppd.kill();
            pppd.waitForFinished();
            continue;
        }
        f.connectMs << msSince(timer);
        timer.restart();
        pppd.terminate();
        pppd.waitForFinished(kHangUpWaitMs);
        f.hangUpMs << msSince(timer);
        settle(lab);
    }
    return f;
}

// xl2tpd with a LAC as the dialer's compatible L2TP preset has it, by hand.
Figures bareL2tp(ServiceLab& lab, int dials)
{
    QTemporaryDir dir;
    const QString conf = dir.filePath(QStringLiteral("xl2tpd.conf"));
    const QString options = dir.filePath(QStringLiteral("options"));
    const QString control = dir.filePath(QStringLiteral("control"));
    QFile c(conf);
    c.open(QIODevice::WriteOnly);
    c.write(QStringLiteral("[global]\nport = 1701\n\n[lac bare]\nlns = %1\npppoptfile = %2\n"
                           "autodial = no\nredial = no\n")
                .arg(NetLab::kServer, options)
                .toUtf8());
    c.close();
    QFile o(options);
    o.open(QIODevice::WriteOnly);
    o.write(QStringLiteral(
                "logfd 2\nnoauth\nnoipdefault\nnodefaultroute\nnoccp\nrefuse-eap\nuser \"%1\"\n"
                "password \"%2\"\nipparam bare\n")
                .arg(kUser, kPassword)
                .toUtf8());
    o.close();
    Figures f;
    for (int i = 0; i < dials; ++i) {
        QProcess xl2tpd;
        xl2tpd.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer timer;
        timer.start();
        xl2tpd.start(QStringLiteral("/usr/sbin/xl2tpd"),
                     {QStringLiteral("-D"), QStringLiteral("-c"), conf, QStringLiteral("-C"),
                      control, QStringLiteral("-p"), dir.filePath(QStringLiteral("pid"))});
        waitFor([&] { return QFile::exists(control); });
        QFile fifo(control);
        if (fifo.open(QIODevice::WriteOnly)) {
            fifo.write("c bare\n");
            fifo.close();
        }
        QByteArray output;
        const auto ipUp = [&] {
            xl2tpd.waitForReadyRead(0);
            output += xl2tpd.readAll();
            return output.contains("local  IP address");
        };
        const bool addressed = waitFor(tunnelUp);
        const double addressMs = msSince(timer);
        if (!addressed || !waitFor(ipUp)) {
            ++f.failed;
        } else {
            f.addressMs << addressMs;
            f.connectMs << msSince(timer);
            timer.restart();
            // pppd first, while the tunnel still carries its LCP Terminate-Request: after
            // "d bare" the session is gone and pppd waits out its retransmissions (about 6 s).
            for (const QString& program :
                 ProgramsIn(lab.net().client().name(), {QStringLiteral("pppd")}))
                ::kill(pid_t(program.section(QLatin1Char(' '), 0, 0).toInt()), SIGTERM);
            waitFor([] { return !tunnelUp(); });
            f.linkDownMs << msSince(timer);
            waitFor([&] {
                return ProgramsIn(lab.net().client().name(), {QStringLiteral("pppd")}).isEmpty();
            });
            xl2tpd.terminate();
            xl2tpd.waitForFinished(kHangUpWaitMs);
            waitFor([&] { return noDialPrograms(lab); });
            f.hangUpMs << msSince(timer);
        }
        xl2tpd.kill();
        xl2tpd.waitForFinished();
        settle(lab);
    }
    return f;
}

void report(const char* what, const Figures& service, const Figures& inProcess, const Figures& bare)
{
    std::printf("%s (%lld through lumvexd, %lld bare; failed %d and %d)\n", what,
                qlonglong(service.connectMs.size()), qlonglong(bare.connectMs.size()),
                service.failed, bare.failed);
    print("lumvexd: start call returns", service.startCallMs);
    print("lumvexd: start to connected", service.connectMs);
    print("in-process dialer: to connected", inProcess.connectMs);
    print("bare:    start to connected", bare.connectMs);
    if (!bare.addressMs.isEmpty())
        print("bare:    start to ppp address set", bare.addressMs);
    print("lumvexd: hang-up", service.hangUpMs);
    print("in-process dialer: hang-up", inProcess.hangUpMs);
    print("bare:    hang-up", bare.hangUpMs);
    if (!bare.linkDownMs.isEmpty())
        print("bare:    hang-up to ppp gone", bare.linkDownMs);
    const auto ratio = [](const QList<double>& a, const QList<double>& b) {
        return median(b) > 0 ? median(a) / median(b) : 0.0;
    };
    std::printf("  ratio of medians, lumvexd / bare: connect %.2fx, hang-up %.2fx\n",
                ratio(service.connectMs, bare.connectMs), ratio(service.hangUpMs, bare.hangUpMs));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int dials =
        argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : kDefaultDials;
    if (::geteuid() != 0 || !RealStackEnabled()) {
        std::printf("bench_realdial needs root and the real stack: run it through "
                    "tests/vm/run-in-guest; skipped\n");
        return 0;
    }
    ServiceLab lab(QStringLiteral("rd"), {});
    lab.dial().addAccount(kUser, kPassword);
    ServiceConnection service(lab.bus().connect(QStringLiteral("bench")));
    ServiceDialer viaService(service);
    LinuxRouteTable table;
    LinuxDialerSettings settings = lab.dial().settings();
    settings.modprobePath = QStringLiteral("/bin/true");
    LinuxDialer inProcess(settings, table);
    inProcess.prepareL2tp();
    const auto run = [&](Dialer& dialer, DeviceKind device, SecurityPreset preset) {
        return throughDialer(lab, dialer, device, preset, dials,
                             &dialer == &viaService ? kServicePollMs : kPollMs);
    };
    const Figures pptp = run(viaService, DeviceKind::Pptp, SecurityPreset::Enhanced);
    const Figures pptpHere = run(inProcess, DeviceKind::Pptp, SecurityPreset::Enhanced);
    const Figures pptpBare = barePptp(lab, dials);
    const Figures l2tp = run(viaService, DeviceKind::L2tp, SecurityPreset::Compatible);
    const Figures l2tpHere = run(inProcess, DeviceKind::L2tp, SecurityPreset::Compatible);
    const Figures l2tpBare = bareL2tp(lab, dials);
    std::printf("Real dials in one namespace against the lab's servers, %d each (lumvexd asked "
                "every %d ms, the in-process dialer every %d ms)\n",
                dials, kServicePollMs, kPollMs);
    report("PPTP, 128-bit preset", pptp, pptpHere, pptpBare);
    report("L2TP, compatible preset", l2tp, l2tpHere, l2tpBare);
    return 0;
}
