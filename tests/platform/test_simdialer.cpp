#include "platform/dialerrors.h"
#include "platform/sim/simdialer.h"

#include <QFile>
#include <QTest>

using namespace lumvex::platform;

namespace {

// Script rows are written as the JSON form the demo loads.
SimDialScript Script(const QByteArray& json)
{
    QString error;
    const auto script = ParseSimDialScript(json, &error);
    // The QtTest check macros return without a value and cannot be used in a function that returns
    // one, so a bad script ends the whole run here.
    if (!script)
        qFatal("bad script: %s", qPrintable(error));
    return *script;
}

const QByteArray kScript = R"({"dialMs": 1500, "servers": {
    "10.0.0.1": {"outcome": "fail", "error": 691, "afterMs": 2000},
    "10.0.0.2": {"outcome": "silent"},
    "10.0.0.3": {"outcome": "fail", "error": 619},
    "10.0.0.4": {"outcome": "drop", "dropAfterMs": 5000}}})";

} // namespace

// The simulated dialer: scripted outcomes over time, counters, entries.
class TestSimDialer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void outcomesOverTime_data();
    void outcomesOverTime();
    void countersGrowAndReset();
    void startRefusals();
    void scriptErrors_data();
    void scriptErrors();
    void demoScriptLoads();
};

void TestSimDialer::outcomesOverTime_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QList<qint64>>("times");
    QTest::addColumn<QList<int>>("states");
    using L = QList<qint64>;
    using S = QList<int>;
    QTest::newRow("connects after the dial time")
        << "10.0.0.9" << L{0, 600, 1100, 1500, 60000}
        << S{kDialStateConnectDevice, kDialStateDeviceConnected, kDialStateAuthenticate,
             kDialStateConnected, kDialStateConnected};
    QTest::newRow("authentication failure")
        << "10.0.0.1" << L{1999, 2000} << S{kDialStateAuthenticate, 691};
    QTest::newRow("no answer until any deadline")
        << "10.0.0.2" << L{1500, 14000, 600000}
        << S{kDialStateConnectDevice, kDialStateConnectDevice, kDialStateConnectDevice};
    QTest::newRow("error at the dial time")
        << "10.0.0.3" << L{1499, 1500} << S{kDialStateAuthenticate, 619};
    QTest::newRow("drop after five seconds")
        << "10.0.0.4" << L{1500, 6499, 6500}
        << S{kDialStateConnected, kDialStateConnected, kDialStateDisconnected};
}

void TestSimDialer::outcomesOverTime()
{
    QFETCH(QString, server);
    QFETCH(QList<qint64>, times);
    QFETCH(QList<int>, states);
    // A start other than zero makes the test fail if the dialer takes clock readings as absolute
    // times instead of measuring from startDial.
    qint64 now = 1000000;
    const qint64 start = now;
    // The clock lambda captures now by reference, so assigning to now in the loop is all it takes
    // to advance the dialer.
    SimDialer dialer(Script(kScript), [&now] { return now; });
    QCOMPARE(dialer.writeEntry({"e1", server, DeviceKind::L2tp, "u", "p", {}}), 0);
    const DialStart dial = dialer.startDial(QStringLiteral("e1"));
    QCOMPARE(dial.error, 0);
    for (qsizetype i = 0; i < times.size(); ++i) {
        now = start + times[i];
        const DialStatus status = dialer.dialStatus(dial.handle);
        QCOMPARE(status.state, states[i]);
        // Comparing two conditions checks both directions: the connected text and a usable tunnel
        // must be there when connected and absent in all other states.
        QCOMPARE(status.text == kConnectedText, status.state == kDialStateConnected);
        QCOMPARE(dialer.tunnel(dial.handle).error == 0, status.state == kDialStateConnected);
        // The state field carries either a dial state or an error code such as 691, so IsDialError
        // has to tell them apart.
        if (IsDialError(status.state))
            QCOMPARE(dialer.lastErrorText(), DialErrorText(status.state));
        // A dial still in progress counts as the active connection too; the handle goes back to 0
        // only after a drop or an error.
        const bool live = status.state != kDialStateDisconnected && !IsDialError(status.state);
        QCOMPARE(dialer.activeConnection().handle, live ? dial.handle : 0u);
    }
}

void TestSimDialer::countersGrowAndReset()
{
    qint64 now = 0;
    SimDialer dialer({}, [&now] { return now; });
    dialer.writeEntry({"c", "10.1.1.1", DeviceKind::Pptp, "u", "p", {}});
    const DialStart dial = dialer.startDial(QStringLiteral("c"));
    // The empty script uses the default dial time. Traffic counts from the moment of connection,
    // so 2000 ms past it gives exactly two seconds' worth of bytes.
    now = SimDialScript::kDefaultDialMs + 2000;
    const TrafficCounters two = dialer.counters(dial.handle);
    QCOMPARE(two.sentBytes, quint32(2 * SimDialer::kSentPerSecond));
    QCOMPARE(two.receivedBytes, quint32(2 * SimDialer::kReceivedPerSecond));
    const TunnelInfo tunnel = dialer.tunnel(dial.handle);
    QVERIFY(tunnel.clientAddress.startsWith(QLatin1String("10.8.0.")));
    QCOMPARE(tunnel.interfaceName, QStringLiteral("ppp0"));
    dialer.resetCounters(dial.handle);
    QCOMPARE(dialer.counters(dial.handle).receivedBytes, 0u);
    // After the reset counting starts again from that moment: one more second gives one second's
    // bytes, not three.
    now += 1000;
    QCOMPARE(dialer.counters(dial.handle).sentBytes, quint32(SimDialer::kSentPerSecond));
    QCOMPARE(dialer.hangUp(dial.handle, 3000), 0);
    // The handle stays known after hangUp: its status reads as disconnected, while counters
    // answers with an error of its own.
    QCOMPARE(dialer.dialStatus(dial.handle).state, kDialStateDisconnected);
    QCOMPARE(dialer.counters(dial.handle).error, kDialErrorNotConnected);
}

void TestSimDialer::startRefusals()
{
    qint64 now = 0;
    SimDialer dialer({}, [&now] { return now; });
    QCOMPARE(dialer.startDial(QStringLiteral("none")).error, kDialErrorEntryNotFound);
    dialer.writeEntry({"bad", "1.2.3.4; reboot", DeviceKind::Pptp, "u", "p", {}});
    QCOMPARE(dialer.startDial(QStringLiteral("bad")).error, kDialErrorBadAddress);
    QCOMPARE(dialer.lastErrorText(), DialErrorText(kDialErrorBadAddress));
    // A host name is the caller's to resolve, as with the Linux dialer.
    dialer.writeEntry({"name", "vpn.example.net", DeviceKind::Pptp, "u", "p", {}});
    QCOMPARE(dialer.startDial(QStringLiteral("name")).error, kDialErrorBadAddress);
    dialer.writeEntry({"a", "10.1.1.1", DeviceKind::Pptp, "u", "p", {}});
    dialer.writeEntry({"b", "10.1.1.2", DeviceKind::Pptp, "u", "p", {}});
    const DialStart first = dialer.startDial(QStringLiteral("A"));
    QCOMPARE(first.error, 0);
    QCOMPARE(dialer.startDial(QStringLiteral("b")).error, kDialErrorAlreadyDialling);
    QCOMPARE(dialer.deleteEntry(QStringLiteral("a")), 0);
    QCOMPARE(dialer.activeConnection().entryName, QStringLiteral("a"));
    QCOMPARE(dialer.dialStatus(first.handle + 1).error, kDialErrorInvalidHandle);
}

void TestSimDialer::scriptErrors_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("not JSON") << QByteArray("{");
    // Differs from the valid dialMs only in case. Unknown keys must be errors, or a misspelt
    // setting would silently leave the default in force.
    QTest::newRow("unknown key") << QByteArray(R"({"dialms": 10})");
    QTest::newRow("unknown outcome") << QByteArray(R"({"servers": {"1.1.1.1": {"outcome": "x"}}})");
    QTest::newRow("error out of range")
        << QByteArray(R"({"servers": {"1.1.1.1": {"outcome": "fail", "error": 8192}}})");
}

void TestSimDialer::scriptErrors()
{
    QFETCH(QByteArray, json);
    QString error;
    QVERIFY(!ParseSimDialScript(json, &error));
    QVERIFY(!error.isEmpty());
}

void TestSimDialer::demoScriptLoads()
{
    QFile file(QStringLiteral(LUMVEX_DEMO_DIAL_SCRIPT));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString error;
    const auto script = ParseSimDialScript(file.readAll(), &error);
    QVERIFY2(script, qPrintable(error));
    // These addresses and the 60000 ms drop must stay in step with the demo script, which is read
    // from the path in the macro.
    QCOMPARE(script->outcomeFor(QStringLiteral("127.10.1.7")).error, kDialErrorAuthentication);
    QCOMPARE(script->outcomeFor(QStringLiteral("127.10.1.1")).kind, SimDialOutcome::Kind::Connect);
    // The line the demo's drop detection and redial are shown with.
    const SimDialOutcome drop = script->outcomeFor(QStringLiteral("127.10.5.7"));
    QCOMPARE(drop.kind, SimDialOutcome::Kind::Drop);
    QCOMPARE(drop.dropAfterMs, 60000);
}

QTEST_GUILESS_MAIN(TestSimDialer)
#include "test_simdialer.moc"
