#include "diallab.h"
#include "platform/dialerrors.h"
#include "platform/linux/childprocess.h"
#include "platform/linux/dialfiles.h"
#include "platform/linux/linuxdialer.h"
#include "platform/linux/linuxroutetable.h"
#include "skip.h"

#include <QFile>
#include <QJsonArray>
#include <QTest>
#include <memory>

using namespace lumvex;
using namespace lumvex::platform;
using namespace lumvex::test;

namespace {

// Shorter than makeDialer's default ip-up limit of 30000 ms. A test that waits for that limit to
// pass must set a smaller one, as the row with 1500 does.
constexpr int kDialWaitMs = 10000;
constexpr int kHangUpWaitMs = 3000;
const QString kServer = NetLab::kServer;
// The space at the end is deliberate: code that trims the password on its way to pppd would pass
// with any password that ends in a visible character.
const QString kHardPassword = QStringLiteral("p a\"s's \\b #h 密码 ");
const QString kUser = QStringLiteral("quintelo03\\abc");
const QString kHanziUser = QStringLiteral("hanzi");
const QString kHanziPassword = QStringLiteral("汉字 密码");
// ASCII only: a pppd server hashes MS-CHAPv2 with the visible form of the name it got
// (M-x for each byte past 127), so no client's UTF-8 name logs in there.
const QString kMarksUser = QStringLiteral("a&b=c+d e#f");
const QString kMarksPassword = QStringLiteral("p&w=r+d #密 码");

// The defaults give a PPTP entry with the strict preset and the account kUser, which init adds to
// the lab. Tests change the returned copy where they need another server, user or password.
DialEntry Entry(const QString& name, DeviceKind device = DeviceKind::Pptp,
                SecurityPreset security = SecurityPreset::Enhanced)
{
    // The values go in by position. User name and password are both strings, so swapping them
    // would compile and show up only as failed logins.
    return {name, kServer, device, kUser, kHardPassword, security};
}

} // namespace

// The Linux dialer with the stand-in pppd, against the kernel of a namespace; with
// LUMVEX_REAL_STACK=1, with the real pppd and pptp against real servers (see DialLab).
class TestLinuxDialer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void dialConnectsAndHangUpLeavesNothing_data();
    void dialConnectsAndHangUpLeavesNothing();
    void failedDials_data();
    void failedDials();
    void compatibleDropsEncryptionWhenRefused();
    void droppedLinkReadsDisconnected();
    void untrustedAddressStartsNothing_data();
    void untrustedAddressStartsNothing();
    void oneDialAtATime();
    void missingProgramsHaveTheirOwnErrors();
    void destroyingTheDialerHangsUp();

private:
    // Replaces m_dialer, so it must be called before a dial is started: the old dialer is
    // destroyed and its handles mean nothing to the new one.
    void makeDialer(int ipUpTimeoutMs = 30000);
    void expectNothingLeft(const QString& interfaceName);
    // Waits until the dial is in `state`; false (telling the state, pppd's lines and the
    // real servers' log) when it is not in time.
    bool reaches(quint32 handle, int state);

    // Declared before m_dialer, as is m_table, so both outlive it when the members are destroyed
    // in reverse order.
    std::unique_ptr<DialLab> m_lab;
    LinuxRouteTable m_table;
    std::unique_ptr<LinuxDialer> m_dialer;
    QStringList m_routesBefore;
};

void TestLinuxDialer::initTestCase()
{
    requireRoot(QStringLiteral("Dialling in a network namespace"));
    requireTunnelDevice(QStringLiteral("Dialling in a network namespace"));
}

void TestLinuxDialer::init()
{
    // The lab comes first because the accounts, the route list and the dialer's settings are all
    // taken from it. The routes are read before any dial can change them.
    m_lab = std::make_unique<DialLab>(QStringLiteral("ld"));
    m_lab->addAccount(kUser, kHardPassword);
    m_lab->addAccount(kHanziUser, kHanziPassword);
    m_lab->addAccount(kMarksUser, kMarksPassword);
    m_routesBefore = m_lab->net().routes4();
    makeDialer();
}

void TestLinuxDialer::cleanup()
{
    // Ends a dial that a failed check left open while the lab's network still exists.
    m_dialer.reset();
    m_lab.reset();
}

void TestLinuxDialer::makeDialer(int ipUpTimeoutMs)
{
    // Starts from the lab's settings at each call, so a time limit set by one test doesn't carry
    // over to the next dialer.
    LinuxDialerSettings settings = m_lab->settings();
    settings.ipUpTimeoutMs = ipUpTimeoutMs;
    // PPTP alone: without xl2tpd a failed PPTP attempt is not followed by L2TP, so the
    // outcome is the PPTP attempt's (l2tpdial covers the switch).
    settings.xl2tpdPath = m_lab->scriptPath() + QStringLiteral(".missing");
    m_dialer = std::make_unique<LinuxDialer>(settings, m_table);
}

// Takes the name as an argument because the dial no longer has a tunnel to ask by then: callers
// read it while the link is up. It uses the lab and not m_dialer, so it also works once the dialer
// is destroyed.
void TestLinuxDialer::expectNothingLeft(const QString& interfaceName)
{
    // pppd runs its scripts in a session of their own: one it started just before it was
    // ended by force finishes by itself a moment later.
    QTRY_VERIFY2_WITH_TIMEOUT(m_lab->runningPrograms().isEmpty(),
                              qPrintable(m_lab->runningPrograms().join(' ')), 10000);
    // Checked after the programs have ended, since a pppd that is still running could hold its
    // interface, routes and files for a moment longer.
    QVERIFY(!m_lab->hasInterface(interfaceName));
    QCOMPARE(m_lab->net().routes4(), m_routesBefore);
    QCOMPARE(m_lab->leftoverFiles(), QStringList());
}

bool TestLinuxDialer::reaches(quint32 handle, int state)
{
    if (QTest::qWaitFor([&] { return m_dialer->dialStatus(handle).state == state; }, kDialWaitMs))
        return true;
    // The state is read again here, so the message shows where the dial stands after the wait. The
    // caller wraps the result in QVERIFY, which then fails the test.
    qWarning("state %d, not %d; pppd:\n%s\n%s", m_dialer->dialStatus(handle).state, state,
             qPrintable(m_dialer->dialLog(handle, 0).join(QLatin1Char('\n'))),
             m_lab->servers() ? qPrintable(m_lab->servers()->log()) : "");
    return false;
}

void TestLinuxDialer::dialConnectsAndHangUpLeavesNothing_data()
{
    QTest::addColumn<SecurityPreset>("security");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    // The rows differ in what the password and name put at risk: quotes, backslash and end space
    // in the first, non-ASCII text in the second, and marks such as & = + # in the third.
    QTest::newRow("enhanced, domain user, hard password")
        << SecurityPreset::Enhanced << kUser << kHardPassword;
    QTest::newRow("compatible, Chinese password")
        << SecurityPreset::Compatible << kHanziUser << kHanziPassword;
    QTest::newRow("enhanced, marks in both, Chinese in the password")
        << SecurityPreset::Enhanced << kMarksUser << kMarksPassword;
}

void TestLinuxDialer::dialConnectsAndHangUpLeavesNothing()
{
    QFETCH(SecurityPreset, security);
    QFETCH(QString, user);
    QFETCH(QString, password);
    DialEntry entry = Entry(QStringLiteral("121495345"), DeviceKind::Pptp, security);
    entry.userName = user;
    entry.password = password;
    QCOMPARE(m_dialer->writeEntry(entry), 0);
    // The entry must be found, with its server address, before any dial has used it.
    QVERIFY(m_dialer->entryExists(QStringLiteral("121495345")));
    QCOMPARE(m_dialer->entryServerAddress(QStringLiteral("121495345")), kServer);

    const DialStart start = m_dialer->startDial(entry.name);
    QCOMPARE(start.error, 0);
    // Zero is kept for "no dial": activeConnection() returns it as the handle after the hang-up
    // below.
    QVERIFY(start.handle != 0);
    QVERIFY(reaches(start.handle, kDialStateConnected));
    QCOMPARE(m_dialer->dialStatus(start.handle).text, kConnectedText);
    QCOMPARE(m_dialer->activeConnection().entryName, entry.name);
    QCOMPARE(m_dialer->activeConnection().handle, start.handle);

    // Read while connected; the interface name is needed for the route patterns and again after
    // the hang-up.
    const TunnelInfo tunnel = m_dialer->tunnel(start.handle);
    QCOMPARE(tunnel.error, 0);
    QCOMPARE(tunnel.clientAddress, DialLab::kLocal);
    QCOMPARE(tunnel.serverAddress, DialLab::kRemote);
    QVERIFY(tunnel.interfaceName.startsWith(QLatin1String("ppp")));

    // What pppd got: user and password intact (with the real stack: the server accepted
    // that user's login), the password only through its pipe.
    const QJsonObject record = m_lab->records().value(0);
    QCOMPARE(record.value(QStringLiteral("user")).toString(), user);
    QCOMPARE(record.value(QStringLiteral("password")).toString(), password);
    if (!RealStackEnabled()) {
        const QString args =
            record.value(QStringLiteral("arguments")).toVariant().toStringList().join(' ');
        const QString env =
            record.value(QStringLiteral("environment")).toVariant().toStringList().join(' ');
        // Trimmed because a copy that lost its end space would still give the password away. The
        // environment is searched in the same way below, since a child process inherits it.
        QVERIFY(!args.contains(password.trimmed()));
        // Standard input, output and error and the password pipe; nothing else of ours.
        QList<int> descriptors;
        for (const QJsonValue& fd : record.value(QStringLiteral("descriptors")).toArray())
            descriptors << fd.toInt();
        QCOMPARE(descriptors, QList<int>({0, 1, 2, 3}));
        QVERIFY(!env.contains(password.trimmed()));
    }

    // The tunnel carries the machine's traffic; the server stays outside it.
    const QStringList routes = m_lab->net().routes4();
    const QString dev = QStringLiteral(" dev ") + tunnel.interfaceName;
    QVERIFY2(routes.filter(QRegularExpression(QStringLiteral("^0\\.0\\.0\\.0/1") + dev)).size() ==
                 1,
             qPrintable(routes.join('\n')));
    QVERIFY2(routes.filter(QRegularExpression(QStringLiteral("^128\\.0\\.0\\.0/1") + dev)).size() ==
                 1,
             qPrintable(routes.join('\n')));
    QVERIFY2(routes.contains(
                 QStringLiteral("203.0.113.10 via 10.77.0.1 dev veth0 proto static metric 17")),
             qPrintable(routes.join('\n')));
    QVERIFY(m_lab->net().ping(QStringLiteral("198.18.7.7"))); // beyond the tunnel only
    QVERIFY(m_lab->net().ping(kServer));                      // through the gateway

    const TrafficCounters counted = m_dialer->counters(start.handle);
    QCOMPARE(counted.error, 0);
    // Both pings are done by now, and the one beyond the tunnel must show in each direction.
    QVERIFY(counted.sentBytes >= 84 && counted.receivedBytes >= 84);
    m_dialer->resetCounters(start.handle);
    // Compared with the earlier value and not with zero, because the link is still up and may
    // receive more between the two calls.
    QVERIFY(m_dialer->counters(start.handle).receivedBytes < counted.receivedBytes);

    // The handle stays valid after the hang-up, so the next line can still ask for its state,
    // while activeConnection() no longer reports the dial.
    QCOMPARE(m_dialer->hangUp(start.handle, kHangUpWaitMs), 0);
    QCOMPARE(m_dialer->dialStatus(start.handle).state, kDialStateDisconnected);
    QCOMPARE(m_dialer->activeConnection().handle, 0u);
    expectNothingLeft(tunnel.interfaceName);
    // Hanging up leaves the entry in place; it goes when it is deleted.
    QCOMPARE(m_dialer->deleteEntry(entry.name), 0);
    QVERIFY(!m_dialer->entryExists(entry.name));
}

void TestLinuxDialer::failedDials_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<int>("ipUpTimeoutMs");
    QTest::addColumn<int>("expected");
    // With the real stack: the server and password that fail so (none: stand-in only).
    QTest::addColumn<QString>("realServer");
    QTest::addColumn<QString>("realPassword");
    QTest::newRow("wrong password") << QStringList{"outcome=auth-fail"} << 30000
                                    << kDialErrorAuthentication << kServer << "wrong";
    // Entry's default preset is the enhanced one, so the refusal is final here. The same script
    // with the compatible preset connects in compatibleDropsEncryptionWhenRefused.
    QTest::newRow("server refuses encryption")
        << QStringList{"outcome=mppe-refused"} << 30000 << kDialErrorNoRemoteEncryption
        << RealServers::kPlainServer << kHardPassword;
    QTest::newRow("pptp connection refused")
        << QStringList{"outcome=exit", "exit=16", "lines=Modem hangup"} << 30000
        << kDialErrorVpnFailed << NetLab::kOtherHost << kHardPassword; // nothing listens
    // Like the row above, pppd exits by itself, but another code and line must give another error:
    // 16 with "Modem hangup" is a failed VPN, 10 with the LCP timeout is a disconnected port.
    QTest::newRow("no LCP answer")
        << QStringList{"outcome=exit", "exit=10", "lines=LCP: timeout sending Config-Requests"}
        << 30000 << kDialErrorPortDisconnected << QString() << QString();
    QTest::newRow("no ip-up in time")
        << QStringList{"outcome=silent"} << 1500 << kDialErrorVpnFailed << QString() << QString();
}

void TestLinuxDialer::failedDials()
{
    QFETCH(QStringList, script);
    QFETCH(int, ipUpTimeoutMs);
    QFETCH(int, expected);
    QFETCH(QString, realServer);
    QFETCH(QString, realPassword);
    DialEntry entry = Entry(QStringLiteral("fail"));
    if (RealStackEnabled()) {
        // An empty server name marks a row that the real servers can't bring about.
        if (realServer.isEmpty())
            QSKIP("the stand-in's case only");
        entry.serverAddress = realServer;
        entry.password = realPassword;
    }
    // The script must be in place before the dial starts pppd. The dialer is rebuilt because the
    // time limit is part of the settings it is constructed with.
    m_lab->setScript(script);
    makeDialer(ipUpTimeoutMs);
    QCOMPARE(m_dialer->writeEntry(entry), 0);
    const DialStart start = m_dialer->startDial(QStringLiteral("fail"));
    QCOMPARE(start.error, 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_dialer->dialStatus(start.handle).state, expected, kDialWaitMs);
    // The text must belong to the same code as the state, so that a caller who shows it reports
    // the failure that happened.
    QCOMPARE(m_dialer->lastErrorText(), DialErrorText(expected));
    QCOMPARE(m_dialer->activeConnection().handle, 0u);
    // A failed dial has no tunnel to read an interface name from, so a fixed name is checked here.
    expectNothingLeft(QStringLiteral("ppp1"));
}

void TestLinuxDialer::compatibleDropsEncryptionWhenRefused()
{
    // One script serves both runs: the first asks for encryption and is refused, the second
    // doesn't ask and connects.
    m_lab->setScript({QStringLiteral("outcome=mppe-refused")});
    DialEntry entry = Entry(QStringLiteral("compat"), DeviceKind::Pptp, SecurityPreset::Compatible);
    if (RealStackEnabled())
        entry.serverAddress = RealServers::kPlainServer;
    QCOMPARE(m_dialer->writeEntry(entry), 0);
    const DialStart start = m_dialer->startDial(QStringLiteral("compat"));
    QTRY_COMPARE_WITH_TIMEOUT(m_dialer->dialStatus(start.handle).state, kDialStateConnected,
                              kDialWaitMs);
    const QList<QJsonObject> runs = m_lab->records();
    // Exactly two runs: the refused one and a single retry within the same dial, whose handle
    // stays the same for the caller.
    QCOMPARE(runs.size(), 2);
    // The retry needs the password again, although the first run has already read it from its
    // pipe.
    QCOMPARE(runs[1].value(QStringLiteral("password")).toString(), kHardPassword);
    QVERIFY(m_lab->net().ping(QStringLiteral("198.18.7.7")));
    if (RealStackEnabled())
        return; // the servers see logins, not pppd's options
    const auto flags = [](const QJsonObject& r) {
        return r.value(QStringLiteral("flags")).toVariant().toStringList();
    };
    // The first run insists on encryption even with the compatible preset, so it is given up only
    // after a refusal. The second run must also leave out refuse-pap, or pppd would turn down a
    // server that asks for PAP.
    QVERIFY(flags(runs[0]).contains(QStringLiteral("require-mppe")));
    QVERIFY(!flags(runs[1]).contains(QStringLiteral("require-mppe")));
    QVERIFY(!flags(runs[1]).contains(QStringLiteral("refuse-pap")));
}

void TestLinuxDialer::droppedLinkReadsDisconnected()
{
    m_lab->setScript({QStringLiteral("drop_after_ms=500")});
    QCOMPARE(m_dialer->writeEntry(Entry(QStringLiteral("drop"))), 0);
    const DialStart start = m_dialer->startDial(QStringLiteral("drop"));
    QTRY_COMPARE_WITH_TIMEOUT(m_dialer->dialStatus(start.handle).state, kDialStateConnected,
                              kDialWaitMs);
    // Read while the link is up, for the interface check after the drop.
    const QString name = m_dialer->tunnel(start.handle).interfaceName;
    if (RealStackEnabled())
        QVERIFY(m_lab->dropLinks() > 0); // the server's pppd dies
    // Nobody calls hangUp here: the dialer has to notice the loss and clean up by itself.
    QTRY_COMPARE_WITH_TIMEOUT(m_dialer->dialStatus(start.handle).state, kDialStateDisconnected,
                              kDialWaitMs);
    expectNothingLeft(name);
}

void TestLinuxDialer::untrustedAddressStartsNothing_data()
{
    QTest::addColumn<QString>("address");
    // This row and the next start with a valid address, so a check that looks at the beginning
    // alone would let the rest through to a command line.
    QTest::newRow("shell words") << "203.0.113.10; reboot";
    QTest::newRow("option words") << "203.0.113.10 --nohostroute --x";
    QTest::newRow("empty") << "";
    QTest::newRow("unresolvable host name") << "no-such-host.invalid";
    // Names are the caller's to resolve (once, for its routes and the dial alike).
    QTest::newRow("host name that resolves") << "localhost";
}

void TestLinuxDialer::untrustedAddressStartsNothing()
{
    QFETCH(QString, address);
    DialEntry entry = Entry(QStringLiteral("bad"));
    entry.serverAddress = address;
    // Writing such an entry succeeds; the address is judged when the dial starts.
    QCOMPARE(m_dialer->writeEntry(entry), 0);
    // A count taken before and after covers any child process, not just pppd, which is the one
    // that would leave a record.
    const int started = ChildProcessesStarted();
    const DialStart start = m_dialer->startDial(entry.name);
    QCOMPARE(start.error, kDialErrorBadAddress);
    QCOMPARE(m_dialer->lastErrorText(), DialErrorText(kDialErrorBadAddress));
    QCOMPARE(ChildProcessesStarted(), started);
    QCOMPARE(m_lab->records().size(), 0);
}

void TestLinuxDialer::oneDialAtATime()
{
    QCOMPARE(m_dialer->writeEntry(Entry(QStringLiteral("one"))), 0);
    QCOMPARE(m_dialer->writeEntry(Entry(QStringLiteral("two"))), 0);
    const DialStart first = m_dialer->startDial(QStringLiteral("one"));
    QCOMPARE(first.error, 0);
    QCOMPARE(m_dialer->startDial(QStringLiteral("two")).error, kDialErrorAlreadyDialling);
    // An unknown name gets its own error even during a dial, so the entry is looked up before the
    // dialer reports that it is busy.
    QCOMPARE(m_dialer->startDial(QStringLiteral("none")).error, kDialErrorEntryNotFound);
    // A number that was not handed out as a handle: the error must say so instead of giving the
    // state of the running dial.
    QCOMPARE(m_dialer->dialStatus(first.handle + 100).error, kDialErrorInvalidHandle);
    // Deleting the entry leaves the dial alone.
    QCOMPARE(m_dialer->deleteEntry(QStringLiteral("one")), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_dialer->dialStatus(first.handle).state, kDialStateConnected,
                              kDialWaitMs);
}

void TestLinuxDialer::missingProgramsHaveTheirOwnErrors()
{
    // Local dialers with one program missing at a time. The settings are read from the lab again
    // for the second case, which brings back the pppd path and leaves xl2tpd as the sole cause.
    LinuxDialerSettings settings = m_lab->settings();
    settings.pppdPath = m_lab->scriptPath() + QStringLiteral(".missing");
    LinuxDialer noPppd(settings, m_table);
    QCOMPARE(noPppd.writeEntry(Entry(QStringLiteral("m"))), 0);
    // The error comes straight from startDial, so a caller learns of a missing program without
    // polling a handle.
    QCOMPARE(noPppd.startDial(QStringLiteral("m")).error, kDialErrorDeviceMissing);

    settings = m_lab->settings();
    settings.xl2tpdPath = m_lab->scriptPath() + QStringLiteral(".missing");
    LinuxDialer noXl2tpd(settings, m_table);
    QCOMPARE(noXl2tpd.writeEntry(Entry(QStringLiteral("m"), DeviceKind::L2tp)), 0);
    QCOMPARE(noXl2tpd.startDial(QStringLiteral("m")).error, kDialErrorDeviceTypeMissing);
    QCOMPARE(noXl2tpd.lastErrorText(), DialErrorText(kDialErrorDeviceTypeMissing));
}

void TestLinuxDialer::destroyingTheDialerHangsUp()
{
    QCOMPARE(m_dialer->writeEntry(Entry(QStringLiteral("owner"))), 0);
    const DialStart start = m_dialer->startDial(QStringLiteral("owner"));
    QTRY_COMPARE_WITH_TIMEOUT(m_dialer->dialStatus(start.handle).state, kDialStateConnected,
                              kDialWaitMs);
    const QString name = m_dialer->tunnel(start.handle).interfaceName;
    // There is no hangUp before this: the destructor alone has to end pppd and undo the routes.
    // The later reset in cleanup then finds an empty pointer and does nothing.
    m_dialer.reset();
    expectNothingLeft(name);
}

QTEST_GUILESS_MAIN(TestLinuxDialer)
#include "test_linuxdialer.moc"
