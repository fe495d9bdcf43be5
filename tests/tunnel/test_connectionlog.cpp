// The connection log: what a dial leaves in it (its steps, the dialer's progress, the
// reason it failed, the route and DNS changes, the reports), that no password ever shows,
// and that only the last few dials are kept.
#include "connectionrig.h"
#include "platform/dialerrors.h"

#include <QSignalSpy>
#include <QTest>

using namespace lumvex;

namespace {

const QString kHongKong = QStringLiteral("香港");
const QString kKorea = QStringLiteral("韩国");

// Whether some line of the log contains `part`.
bool Logged(const QStringList& lines, const QString& part)
{
    // The search is case-sensitive and stops at the first match. An empty log gives false.
    for (const QString& line : lines)
        if (line.contains(part))
            return true;
    return false;
}

} // namespace

// The first two tests drive ConnectionLog directly, with made-up lines and a fixed clock. The
// other two dial through a ConnectionRig and read what the controller and the simulated dialer
// left in rig.log. Those search for parts of lines, so times and varying addresses do not matter.
class TestConnectionLog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void scrub_data();
    void scrub();
    void keepsTheLastDials();
    void failedDialShowsItsReason_data();
    void failedDialShowsItsReason();
    void connectedDialSteps();
};

void TestConnectionLog::scrub_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("shown");
    const QString hidden = ConnectionLog::kHidden;
    // Every occurrence is replaced, not only the first.
    QTest::newRow("a secret anywhere") << "sent pass02 to the peer, pass02 again"
                                       << "sent " + hidden + " to the peer, " + hidden + " again";
    // Had secret1 been replaced first, the x would remain after the hidden mark and show part of
    // the longer secret.
    QTest::newRow("the longer secret first") << "secret1x" << hidden;
    // hunter2 is not among the secrets passed in, so it is hidden for following "password=" alone.
    // The value ends at the space, and the next option stays readable.
    QTest::newRow("password option") << "options: user u password=hunter2 refuse-eap"
                                     << "options: user u password=" + hidden + " refuse-eap";
    // Without an equals sign or a colon after it the word is ordinary text, and the reason for a
    // failure stays readable.
    QTest::newRow("the word in a sentence")
        << "The user name or password was not accepted by the server."
        << "The user name or password was not accepted by the server.";
    // The value runs to the next space, so the field after the ampersand is hidden with it.
    QTest::newRow("form field") << "Upassword=abc&x=1"
                                << "Upassword=" + hidden;
    QTest::newRow("secret with a colon") << "Secret: xyz"
                                         << "Secret: " + hidden;
    QTest::newRow("passwordfd is no password") << "plugin passwordfd.so passwordfd 3"
                                               << "plugin passwordfd.so passwordfd 3";
    QTest::newRow("nothing secret") << "Dial state 8192: Connected/Online"
                                    << "Dial state 8192: Connected/Online";
}

void TestConnectionLog::scrub()
{
    QFETCH(QString, line);
    QFETCH(QString, shown);
    QCOMPARE(ConnectionLog::Scrub(line, {QStringLiteral("secret1x"), QStringLiteral("pass02"),
                                         QStringLiteral("secret1")}),
             shown);
}

void TestConnectionLog::keepsTheLastDials()
{
    // The lambda returns this one fixed time, which makes the time stamps below exact.
    QDateTime now(QDate(2026, 12, 15), QTime(18, 1, 2, 345));
    ConnectionLog log([&now] { return now; });
    QSignalSpy trimmed(&log, &ConnectionLog::trimmed);
    log.add(QStringLiteral("before any dial"));
    // The loop makes dials 1 to 7 with five kept. Together with the block before them that is
    // eight blocks, of which three are dropped, leaving dials 3 to 7 with two lines each.
    for (int dial = 1; dial <= ConnectionLog::kKeptDials + 2; ++dial) {
        log.beginDial(QStringLiteral("line %1").arg(dial));
        log.add(QStringLiteral("step of dial %1").arg(dial));
    }
    QCOMPARE(log.dialCount(), ConnectionLog::kKeptDials);
    QCOMPARE(trimmed.count(), 3); // the block before any dial, then dials 1 and 2
    const QStringList lines = log.lines();
    QCOMPARE(lines.size(), 2 * ConnectionLog::kKeptDials);
    // A dial's heading carries the === mark, while a step is indented by four spaces so that both
    // texts start in the same column.
    QCOMPARE(lines.first(), QStringLiteral("18:01:02.345 === Connect: line 3"));
    QCOMPARE(lines.last(), QStringLiteral("18:01:02.345     step of dial 7"));
}

void TestConnectionLog::failedDialShowsItsReason_data()
{
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("line");
    QTest::addColumn<qint64>("failsAtMs");
    QTest::addColumn<int>("error");
    QTest::newRow("refused") << kHongKong << QStringLiteral("香港07") << qint64(2000) << 691;
    QTest::newRow("system fault") << kKorea << QStringLiteral("韩国06") << qint64(1000) << 633;
}

void TestConnectionLog::failedDialShowsItsReason()
{
    QFETCH(QString, area);
    QFETCH(QString, line);
    QFETCH(qint64, failsAtMs);
    QFETCH(int, error);

    test::ConnectionRig rig;
    QVERIFY2(rig.start(), qPrintable(rig.backend.error()));
    rig.l2tp.setIpsecFlag();
    rig.connect(area, line);
    // The failure surfaces only when the dial is polled at the row's time; connect() alone merely
    // starts it.
    rig.pollAt(failsAtMs);
    QVERIFY(!rig.state.connection.VpnConnected);

    const QStringList lines = rig.log.lines();
    const QString all = lines.join(QLatin1Char('\n'));
    // value(0) gives an empty string for an empty log, so the check fails with its message where
    // first() would be invalid.
    QVERIFY2(lines.value(0).contains(QStringLiteral("Connect: ") + line), qPrintable(all));
    QVERIFY2(Logged(lines, QStringLiteral("Dialling 127.10.")), qPrintable(all));
    // The dialer's own lines come first, then the monitor's reading of them.
    QVERIFY2(Logged(lines,
                    QStringLiteral("dialer: Connection failed: ") + platform::DialErrorText(error)),
             qPrintable(all));
    QVERIFY2(Logged(lines, QStringLiteral("The dial failed: error %1 %2")
                               .arg(error)
                               .arg(platform::DialErrorText(error))),
             qPrintable(all));
    // The joined text is searched, so a password in a line from the dialer would be found as well.
    QVERIFY2(!all.contains(rig.state.login.UserPassword), qPrintable(all));
}

// A dial with the line's credentials from the back end, connected and ended by the user:
// every step in order, and neither the account's nor the line's password.
void TestConnectionLog::connectedDialSteps()
{
    test::ConnectionRig rig;
    QVERIFY2(rig.start(), qPrintable(rig.backend.error()));
    rig.l2tp.setIpsecFlag();
    rig.state.options.DnsServers = QStringLiteral("8.8.8.8,8.8.4.4");
    rig.connect(kHongKong, QStringLiteral("香港05"));
    rig.pollAt(1500);
    QVERIFY(rig.state.connection.VpnConnected);
    const QString dialPassword = rig.dialled().password;
    QVERIFY(!dialPassword.isEmpty());
    rig.window->disconnectButton->click();
    rig.settle();

    const QStringList lines = rig.log.lines();
    const QString all = lines.join(QLatin1Char('\n'));
    const QStringList steps = {
        QStringLiteral("Connect: 香港05 (香港)"),
        QStringLiteral("Route added: the bypass route"),
        QStringLiteral("Authorisation: dial with the line's credentials"),
        QStringLiteral("Dialling 127.10.1.5"),
        QStringLiteral("dialer: Connect: ppp0"),
        QStringLiteral("dialer: local  IP address 10.8.0."),
        QStringLiteral("Dial state 8192: Connected/Online"),
        QStringLiteral("Connected: interface"),
        QStringLiteral("DNS servers set: 8.8.8.8,8.8.4.4"),
        QStringLiteral("Disconnect"),
        QStringLiteral("Stop report: sent"),
        QStringLiteral("dialer: Terminating on signal 15"),
        QStringLiteral("Hung up"),
        QStringLiteral("DNS servers put back"),
    };
    qsizetype from = 0;
    for (const QString& step : steps) {
        const qsizetype at = all.indexOf(step, from);
        QVERIFY2(at >= 0,
                 qPrintable(step + QStringLiteral(" missing or out of order in:\n") + all));
        from = at + step.size();
    }
    QVERIFY2(!all.contains(dialPassword), qPrintable(all));
    QVERIFY2(!all.contains(rig.state.login.UserPassword), qPrintable(all));
}

QTEST_MAIN(TestConnectionLog)
#include "test_connectionlog.moc"
