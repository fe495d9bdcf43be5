/*
 * Turns pppd's log lines and exit statuses into the dial states and error numbers that are checked
 * here. Each case is a list of log lines, parsed one at a time into a PppFacts that gathers what
 * the run has shown so far; the exit status is then judged against those facts. The facts must be
 * complete before that step, since the same status means different things before and after the
 * link came up or a login failed. The last table goes one step further and asks whether the
 * resulting state leads from a PPTP attempt to an L2TP one.
 */
#include "platform/dialerrors.h"
#include "platform/linux/pppdstatus.h"

#include <QTest>

using namespace lumvex::platform;

namespace {

// Feeds the log lines of one run and gives the state once pppd ended. An exit status of
// -1 means "from the log" (xl2tpd's line about its pppd).
int Outcome(const QStringList& lines, int exitStatus, DeviceKind device)
{
    PppFacts facts;
    for (const QString& line : lines) {
        const PppLogLine parsed = ParsePppLogLine(line);
        // The code in xl2tpd's line replaces the status passed in. The loop goes on afterwards,
        // and the line is still handed to ApplyLogLine like the others.
        if (parsed.event == PppEvent::PppdExited)
            exitStatus = parsed.exitCode;
        // A closed call ends the run at once: no exit status is used, later lines are not read,
        // and the closing line itself is not added to the facts.
        if (parsed.event == PppEvent::CallClosed)
            return StateAfterCallClosed(facts);
        ApplyLogLine(facts, parsed);
    }
    // A row that passes -1 needs a line with pppd's exit code or a closed call, or the -1 itself
    // would be judged here as a status.
    return StateAfterExit(exitStatus, facts, device);
}

const QString kCallClosed =
    QStringLiteral("xl2tpd[90]: control_finish: Connection closed to 203.0.113.10, serial 1 ()");

// In this order the four lines make a complete successful start; the tests cut the list short to
// stop a run at a chosen stage.
const QString kConnect = QStringLiteral("Connect: ppp0 <--> /dev/pts/3");
const QString kAuthOk = QStringLiteral("CHAP authentication succeeded");
const QString kLocal = QStringLiteral("local  IP address 10.99.0.2");
const QString kRemote = QStringLiteral("remote IP address 10.99.0.1");

} // namespace

// pppd's exit statuses and log lines as dial states and error numbers.
class TestPppdStatus : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void outcome_data();
    void outcome();
    void progressFollowsTheLog();
    void retryWithoutEncryptionOnlyWhenRefused();
    void l2tpAfterAFailedPptpAttempt_data();
    void l2tpAfterAFailedPptpAttempt();
};

// A number at the start of a row name is the exit status passed in.
void TestPppdStatus::outcome_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<DeviceKind>("device");
    QTest::addColumn<int>("expected");

    const auto pptp = DeviceKind::Pptp;
    const auto l2tp = DeviceKind::L2tp;
    const QStringList none;
    // The link counts as up only with both addresses in the facts. Rows built on this list expect
    // a plain disconnect, whatever the status.
    const QStringList up{kConnect, kAuthOk, kLocal, kRemote};
    // Status 0 alone is not enough for a normal end: with no addresses in the log it is still
    // reported as an error.
    QTest::newRow("0 ok, never up") << none << 0 << pptp << kDialErrorPortDisconnected;
    QTest::newRow("0 after up") << up << 0 << pptp << kDialStateDisconnected;
    // These statuses share one result; 99 shows that it also covers a number none of the other
    // rows uses.
    for (const int fatal : {1, 2, 3, 4, 6, 7, 9, 18, 99})
        QTest::addRow("%d setup fault", fatal)
            << none << fatal << pptp << kDialErrorPortNotAvailable;
    QTest::newRow("5 signal before up")
        << QStringList{kConnect} << 5 << pptp << kDialErrorUserDisconnected;
    QTest::newRow("5 signal after up") << up << 5 << pptp << kDialStateDisconnected;
    QTest::newRow("8 connect failed") << none << 8 << pptp << kDialErrorVpnFailed;
    // Status 10 covers several failures, so the log decides. An MPPE refusal wins even after a
    // successful login, a login without addresses gives kDialErrorNcpTerminated, and a bare
    // connect gives kDialErrorNoProtocols.
    QTest::newRow("10 MPPE refused")
        << QStringList{kConnect, kAuthOk, "MPPE required but peer refused"} << 10 << pptp
        << kDialErrorNoRemoteEncryption;
    QTest::newRow("10 MPPE without MS-CHAP")
        << QStringList{kConnect, "MPPE required, but MS-CHAP[v2] auth not performed."} << 10 << pptp
        << kDialErrorNoRemoteEncryption;
    // This row and the next have the same log and status; only the device makes the result differ.
    QTest::newRow("10 no LCP answer, PPTP")
        << QStringList{kConnect, "LCP: timeout sending Config-Requests"} << 10 << pptp
        << kDialErrorPortDisconnected;
    QTest::newRow("10 no LCP answer, L2TP")
        << QStringList{kConnect, "LCP: timeout sending Config-Requests"} << 10 << l2tp
        << kDialErrorNoPppResponse;
    QTest::newRow("10 after authentication")
        << QStringList{kConnect, kAuthOk} << 10 << pptp << kDialErrorNcpTerminated;
    QTest::newRow("10 otherwise") << QStringList{kConnect} << 10 << pptp << kDialErrorNoProtocols;
    QTest::newRow("11 peer auth") << none << 11 << pptp << kDialErrorAuthentication;
    QTest::newRow("21 CNID auth") << none << 21 << pptp << kDialErrorAuthentication;
    for (const int limit : {12, 13, 20})
        QTest::addRow("%d limit before up", limit)
            << none << limit << pptp << kDialErrorPortDisconnected;
    QTest::newRow("15 peer dead") << QStringList{kConnect} << 15 << pptp
                                  << kDialErrorPortDisconnected;
    QTest::newRow("15 peer dead after up") << up << 15 << pptp << kDialStateDisconnected;
    QTest::newRow("16 hang-up before up") << none << 16 << pptp << kDialErrorVpnFailed;
    QTest::newRow("16 hang-up after up") << up << 16 << pptp << kDialStateDisconnected;
    // The refusal explains the hang-up, so it wins: the same status 16 with an empty log gives
    // kDialErrorVpnFailed.
    QTest::newRow("16 hang-up after a refused login")
        << QStringList{kConnect, "MS-CHAP authentication failed: Access denied",
                       "CHAP authentication failed", "Modem hangup"}
        << 16 << pptp << kDialErrorAuthentication;
    // A login that timed out has to be told from a refused one, although both lines begin with
    // "CHAP authentication".
    QTest::newRow("16 hang-up after the login timed out")
        << QStringList{kConnect, "CHAP authentication timed out", "Modem hangup"} << 16 << pptp
        << kDialErrorAuthServerTimeout;
    QTest::newRow("17 loopback") << QStringList{kConnect} << 17 << pptp << kDialErrorLoopback;
    QTest::newRow("19 wrong password")
        << QStringList{kConnect, "MS-CHAP authentication failed: E=691 Authentication failure",
                       "CHAP authentication failed"}
        << 19 << pptp << kDialErrorAuthentication;
    QTest::newRow("19 CHAP timed out") << QStringList{kConnect, "CHAP authentication timed out"}
                                       << 19 << pptp << kDialErrorAuthServerTimeout;
    QTest::newRow("19 PAP no answer")
        << QStringList{kConnect, "No response to PAP authenticate-requests"} << 19 << l2tp
        << kDialErrorAuthServerTimeout;
    // The 19 in the line takes the place of -1. As the facts hold no login line, 19 ends in its
    // general meaning, kDialErrorAuthentication.
    QTest::newRow("xl2tpd reports pppd's 19")
        << QStringList{"xl2tpd[812]: child_handler : pppd exited for call 4721 with code 19"} << -1
        << l2tp << kDialErrorAuthentication;
    // This row and the next two end in StateAfterCallClosed, which gets neither status nor device:
    // the facts alone choose between a refused login, a normal disconnect and kDialErrorVpnFailed.
    QTest::newRow("xl2tpd closes the call after a refusal")
        << QStringList{kConnect, "PAP authentication failed", kCallClosed} << -1 << l2tp
        << kDialErrorAuthentication;
    QTest::newRow("xl2tpd closes the call after the link was up")
        << (up + QStringList{kCallClosed}) << -1 << l2tp << kDialStateDisconnected;
    QTest::newRow("xl2tpd closes the call, no reason known")
        << QStringList{kConnect, kCallClosed} << -1 << l2tp << kDialErrorVpnFailed;
    // The server chooses this text. With kLocal already read, taking the quoted address as the
    // remote one would make the link count as up.
    QTest::newRow("server text quoting an address is no address")
        << QStringList{kConnect, kLocal, "MS-CHAP authentication failed: remote IP address 6.6.6.6"}
        << 19 << pptp << kDialErrorAuthentication;
    // 300 does not fit in an octet, so the remote address stays unset, the link never counts as
    // up, and status 16 gives an error instead of a disconnect.
    QTest::newRow("malformed address ignored")
        << QStringList{kConnect, kAuthOk, kLocal, "remote IP address 10.99.0.300"} << 16 << pptp
        << kDialErrorVpnFailed;
}

void TestPppdStatus::outcome()
{
    QFETCH(QStringList, lines);
    QFETCH(int, exitStatus);
    QFETCH(DeviceKind, device);
    QFETCH(int, expected);
    const int state = Outcome(lines, exitStatus, device);
    QCOMPARE(state, expected);
    // Guards the table as well: a row whose expected number is neither the normal end nor a dial
    // error fails here.
    QVERIFY(state == kDialStateDisconnected || IsDialError(state));
}

// One set of facts is fed line by line and checked in between, because the progress state is
// worked out from what the facts hold at that moment.
void TestPppdStatus::progressFollowsTheLog()
{
    PppFacts facts;
    QCOMPARE(ProgressState(facts), kDialStateConnectDevice);
    ApplyLogLine(facts, ParsePppLogLine(QStringLiteral("Using interface ppp3")));
    QCOMPARE(facts.interfaceName, QStringLiteral("ppp3"));
    ApplyLogLine(facts, ParsePppLogLine(kConnect));
    QCOMPARE(ProgressState(facts), kDialStateDeviceConnected);
    ApplyLogLine(facts, ParsePppLogLine(kAuthOk));
    QCOMPARE(ProgressState(facts), kDialStateAuthenticated);
    ApplyLogLine(facts, ParsePppLogLine(kLocal));
    // The local address alone does not bring the link up; ipUp turns true once the remote one has
    // been read too.
    QVERIFY(!facts.ipUp);
    ApplyLogLine(facts, ParsePppLogLine(kRemote));
    QVERIFY(facts.ipUp);
    QCOMPARE(facts.localAddress, QStringLiteral("10.99.0.2"));
    QCOMPARE(facts.remoteAddress, QStringLiteral("10.99.0.1"));
}

// Both conditions must hold, status 10 and an MPPE refusal in the log. The same facts with 19, or
// 10 with empty facts, must not lead to an unencrypted retry.
void TestPppdStatus::retryWithoutEncryptionOnlyWhenRefused()
{
    PppFacts refused;
    ApplyLogLine(refused, ParsePppLogLine(QStringLiteral("MPPE required but peer refused")));
    QVERIFY(ShouldRetryWithoutEncryption(10, refused));
    QVERIFY(!ShouldRetryWithoutEncryption(19, refused));
    QVERIFY(!ShouldRetryWithoutEncryption(10, PppFacts{}));
}

void TestPppdStatus::l2tpAfterAFailedPptpAttempt_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<bool>("l2tp");
    // Status 16 occurs with both answers in this table: true here, false after a refused login or
    // once the link had been up. The status alone therefore cannot decide.
    QTest::newRow("TCP 1723 refused") << QStringList{kConnect, "Modem hangup"} << 16 << true;
    QTest::newRow("no LCP answer (GRE blocked)")
        << QStringList{kConnect, "LCP: timeout sending Config-Requests"} << 10 << true;
    QTest::newRow("encryption refused")
        << QStringList{kConnect, kAuthOk, "MPPE required but peer refused"} << 10 << true;
    QTest::newRow("password refused")
        << QStringList{kConnect, "MS-CHAP authentication failed: E=691"} << 19 << false;
    QTest::newRow("password refused, then the server hung up")
        << QStringList{kConnect, "CHAP authentication failed", "Modem hangup"} << 16 << false;
    QTest::newRow("the server never answered the authentication")
        << QStringList{kConnect, "CHAP authentication timed out"} << 19 << false;
    QTest::newRow("we refused the peer") << QStringList{kConnect} << 11 << false;
    QTest::newRow("hung up (SIGTERM)") << QStringList{kConnect} << 5 << false;
    QTest::newRow("the link had been up")
        << QStringList{kConnect, kAuthOk, kLocal, kRemote} << 16 << false;
}

void TestPppdStatus::l2tpAfterAFailedPptpAttempt()
{
    QFETCH(QStringList, lines);
    QFETCH(int, exitStatus);
    QFETCH(bool, l2tp);
    PppFacts facts;
    for (const QString& line : lines)
        ApplyLogLine(facts, ParsePppLogLine(line));
    // The state has to be worked out first, from the same facts, because the decision takes
    // status, state and facts together.
    const int state = StateAfterExit(exitStatus, facts, DeviceKind::Pptp);
    QCOMPARE(ShouldDialL2tpAfterPptp(exitStatus, state, facts), l2tp);
}

// This macro builds a main() around QCoreApplication, so no display is needed. The .moc include
// has to follow the class, since Q_OBJECT is used in a .cpp file.
QTEST_GUILESS_MAIN(TestPppdStatus)
#include "test_pppdstatus.moc"
