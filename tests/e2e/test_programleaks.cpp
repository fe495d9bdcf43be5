// Whether anything gets past the local network lock of the real program: the normal
// program as a user, dialling through lumvexd with the stand-in pppd (or the real stack
// against real servers, LUMVEX_REAL_STACK=1), with probes (ICMP,
// TCP, UDP, IPv4 and IPv6, DNS to a resolver the lock does not know) sent from the client
// in every state of a locked session and counted where they would arrive (see
// programlab.h and leakcheck.h).
#include "internetpeer.h"
#include "leakcheck.h"
#include "programlab.h"
#include "skip.h"
#include "tunnel/connectiontexts.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTest>

using namespace lumvex;
using namespace lumvex::test;

namespace {

// Whether the lock's host routes (the server's and the DNS servers') are gone.
bool LockRoutesGone(NetLab& net)
{
    for (const QString& route : net.routes4())
        for (const QString& host : {NetLab::kServer, NetLab::kDns1, NetLab::kDns2})
            if (route.startsWith(host + QLatin1Char(' ')))
                return false;
    return true;
}

} // namespace

class TestProgramLeaks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void lockedSessionLeaksNothing();

private:
    // Probes in the program's present state; false (the test failed) on a leak.
    bool expect(const QString& step, const QStringList& atPeer,
                const QStringList& throughTunnel = {});
    // Waits until the program printed `line` (or a line starting with it).
    bool waitFor(const QString& line);

    std::unique_ptr<ProgramLab> m_lab;
    std::unique_ptr<InternetPeer> m_peer;
    std::unique_ptr<LeakCheck> m_probes;
};

void TestProgramLeaks::initTestCase()
{
    requireRoot(QStringLiteral("The program's lock leak test"));
    requireTunnelDevice(QStringLiteral("The program's lock leak test"));
}

void TestProgramLeaks::cleanup()
{
    m_probes.reset();
    if (m_lab && QTest::currentTestFailed()) {
        // The connection log holds the dial's own lines (pppd's, with the real stack).
        m_lab->send(QStringLiteral("log"));
        m_lab->waitFor(QStringLiteral("log: -- end --"));
        qInfo().noquote() << "program:\n"
                          << m_lab->output() << "\nservice log:\n"
                          << m_lab->service().bus().log();
        if (const RealServers* servers = m_lab->dial().servers())
            qInfo().noquote() << "servers:\n" << servers->log();
    }
    m_lab.reset();
    m_peer.reset();
}

bool TestProgramLeaks::expect(const QString& step, const QStringList& atPeer,
                              const QStringList& throughTunnel)
{
    const QString fault = m_probes->check(step, atPeer, throughTunnel);
    if (!fault.isEmpty())
        QTest::qFail(qPrintable(fault), __FILE__, __LINE__);
    return fault.isEmpty();
}

bool TestProgramLeaks::waitFor(const QString& line)
{
    if (m_lab->waitFor(line))
        return true;
    QTest::qFail(qPrintable(QStringLiteral("no \"%1\" from the program").arg(line)), __FILE__,
                 __LINE__);
    return false;
}

void TestProgramLeaks::lockedSessionLeaksNothing()
{
    m_lab = std::make_unique<ProgramLab>(QStringLiteral("pl"));
    if (!m_lab->polkitRunning())
        QSKIP("polkitd cannot run here, and only root could use the service");
    ProgramLab& lab = *m_lab;
    // The real servers listen on the gateway: the server's address stays there, and what
    // reaches it is no leak (the lock lets it through in every state) and is not counted.
    const QStringList serverOnGateway =
        lab.dial().servers() ? QStringList{NetLab::kServer} : QStringList{};
    m_peer = std::make_unique<InternetPeer>(lab.net(), QStringLiteral("pl"), serverOnGateway);
    const NetworkSnapshot before = lab.net().snapshot();
    QVERIFY2(lab.start(), qPrintable(lab.error()));
    m_probes = std::make_unique<LeakCheck>(lab.net().client(), *m_peer, NetLab::kOtherHost);

    const QStringList everything = Without(InternetPeer::addresses(), serverOnGateway);
    const QStringList lockAllows = Without(
        {NetLab::kServer, NetLab::kDns1, NetLab::kDns2, NetLab::kOtherHost}, serverOnGateway);
    const QStringList bypassOnly{NetLab::kOtherHost};
    const QStringList throughTunnel = Without(Ipv4Only(everything), lockAllows);
    const QString connect = QStringLiteral("connect %1 1").arg(ProgramLab::kLine);
    const auto dialling = [&lab] {
        return QTest::qWaitFor([&lab] { return lab.dialRunning(); }, ProgramLab::kStepTimeoutMs);
    };
    const auto connected = [&] {
        if (!waitFor(QStringLiteral("connected")))
            return false;
        m_probes->watchTunnel(lab.tunnelInterface());
        return true;
    };

    QVERIFY(expect(QStringLiteral("before the program changed anything"), everything));

    // Never connected: the dial refused, then a dial that never answers, ended by the user.
    lab.dial().setScript({QStringLiteral("outcome=auth-fail")});
    lab.send(connect);
    QVERIFY(waitFor(QStringLiteral("status ") + DialErrorStatus(lab.languageCode(), 691)));
    QVERIFY(expect(QStringLiteral("the first dial refused"), bypassOnly));
    lab.dial().setScript({QStringLiteral("outcome=silent")});
    lab.send(connect);
    QVERIFY(dialling());
    QVERIFY(expect(QStringLiteral("dialling"), lockAllows));
    lab.send(QStringLiteral("disconnect"));
    QVERIFY(QTest::qWaitFor([&] { return !lab.dialRunning() && LockRoutesGone(lab.net()); },
                            ProgramLab::kStepTimeoutMs));
    QVERIFY(expect(QStringLiteral("a dial ended by the user"), bypassOnly));

    // Connected, then disconnected.
    lab.dial().setScript({});
    lab.send(connect);
    QVERIFY(connected());
    QVERIFY(expect(QStringLiteral("connected"), lockAllows, throughTunnel));
    m_probes->watchTunnel({});
    lab.send(QStringLiteral("disconnect"));
    QVERIFY(waitFor(QStringLiteral("disconnected")));
    QVERIFY(QTest::qWaitFor([&] { return LockRoutesGone(lab.net()); }, ProgramLab::kStepTimeoutMs));
    QVERIFY(expect(QStringLiteral("disconnected"), bypassOnly));

    // A drop without redial.
    lab.send(connect);
    QVERIFY(connected());
    m_probes->watchTunnel({});
    QVERIFY(lab.dropLink());
    QVERIFY(waitFor(QStringLiteral("disconnected")));
    QVERIFY(expect(QStringLiteral("dropped"), bypassOnly));

    // A drop with redial, the redial not answering at first, then connecting.
    lab.send(QStringLiteral("redial 15"));
    lab.send(connect);
    QVERIFY(connected());
    m_probes->watchTunnel({});
    lab.dial().setScript({QStringLiteral("outcome=silent")});
    QVERIFY(lab.dropLink());
    QVERIFY(waitFor(QStringLiteral("disconnected")));
    QVERIFY(dialling());
    QVERIFY(expect(QStringLiteral("redialling"), lockAllows));
    lab.dial().setScript({});
    lab.send(QStringLiteral("soon autodialstatus 0")); // the redial still dialling starts anew
    QVERIFY(connected());
    QVERIFY(expect(QStringLiteral("connected by the redial"), lockAllows, throughTunnel));
    m_probes->watchTunnel({});

    // The close box while connected (its question answered Yes) puts everything back.
    lab.send(QStringLiteral("close"));
    QVERIFY(waitFor(QStringLiteral("closed")));
    QVERIFY(expect(QStringLiteral("closed"), everything));
    const NetworkSnapshot after = lab.net().snapshot();
    QVERIFY2(after == before,
             qPrintable(after.describe() + QStringLiteral("\nbefore:\n") + before.describe()));
}

QTEST_GUILESS_MAIN(TestProgramLeaks)
#include "test_programleaks.moc"
