// Starting the windowed programs without a desktop session: one line and exit 1 instead
// of Qt's abort; the network restore needs no display.
#include "app/desktopsession.h"

#include <QProcess>
#include <QTest>

using namespace lumvex;

namespace {

// Checks the start-up test for a desktop session on two levels. The table-driven cases call
// MissingDesktopSession directly, with made-up settings and a probe that returns a fixed answer,
// so they need neither a display nor a child process. The others start the built programs as child
// processes in an environment stripped of its display variables, and judge them by exit status,
// exit code and standard error. Both levels look for the words "desktop session": the verdict must
// contain them, and the network restore must not print them.
QString Program(const char* name)
{
    // With the variable unset this gives "/bin/lumvex", so the build directory has to be in the
    // environment before the test runs.
    return qEnvironmentVariable("LUMVEX_TEST_BUILD_DIR") + QStringLiteral("/bin/") +
           QLatin1String(name);
}

// The environment of a login without any display.
QProcessEnvironment NoDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too: a value such as "offscreen", inherited from the test run, would
    // let the programs start without a display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    return env;
}

} // namespace

class TestDesktopSession : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void verdict_data();
    void verdict();
    void programsSayWhatIsMissing_data();
    void programsSayWhatIsMissing();
    void restoreNetworkNeedsNoDisplay();
};

void TestDesktopSession::verdict_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("wayland");
    QTest::addColumn<bool>("serverAnswers");
    QTest::addColumn<QString>("expected"); // empty: may start; else a part of the line

    QTest::newRow("X display") << ""
                               << ":0"
                               << "" << true << "";
    QTest::newRow("nothing set") << ""
                                 << ""
                                 << "" << false << "no display found";
    QTest::newRow("X display not answering") << ""
                                             << ":7"
                                             << "" << false << "display :7";
    // The probe would answer false here, so the Wayland display alone has to be enough.
    QTest::newRow("Wayland") << ""
                             << ""
                             << "wayland-0" << false << "";
    QTest::newRow("offscreen needs none") << "offscreen"
                                          << ""
                                          << "" << false << "";
    // The options after the colon must not hide the platform's name: "vnc:size=800x600" counts as
    // vnc, which needs no display.
    QTest::newRow("vnc with options") << "vnc:size=800x600"
                                      << ""
                                      << "" << false << "";
    // Asking for xcb rules out the Wayland display, and DISPLAY is empty, so nothing is left to
    // start on.
    QTest::newRow("xcb asked for, Wayland there") << "xcb"
                                                  << ""
                                                  << "wayland-0" << false << "no display found";
    QTest::newRow("first of a list counts") << "xcb;offscreen"
                                            << ""
                                            << "" << false << "no display found";
    QTest::newRow("wayland asked for") << "wayland"
                                       << ""
                                       << "" << false << "";
}

void TestDesktopSession::verdict()
{
    QFETCH(QString, platform);
    QFETCH(QString, display);
    QFETCH(QString, wayland);
    QFETCH(bool, serverAnswers);
    QFETCH(QString, expected);

    // Records each display the probe is asked about, so that the end of the test can check which
    // were tried and how often.
    QStringList probed;
    const QString line = MissingDesktopSession({platform, display, wayland}, [&](const QString& d) {
        probed << d;
        return serverAnswers;
    });
    if (expected.isEmpty()) {
        QVERIFY2(line.isEmpty(), qPrintable(line));
    } else {
        QVERIFY2(line.contains(expected), qPrintable(line));
        QVERIFY(line.contains(QLatin1String("desktop session")));
        QVERIFY(!line.contains(QLatin1Char('\n')));
    }
    // With only DISPLAY set, the verdict has to come from exactly one probe of that name, such as
    // ":7".
    if (!display.isEmpty() && platform.isEmpty() && wayland.isEmpty())
        QCOMPARE(probed, QStringList{display});
}

void TestDesktopSession::programsSayWhatIsMissing_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("display"); // DISPLAY, or unset when empty

    for (const char* name : {"lumvex", "lumvex-demo"}) {
        QTest::addRow("%s, no display", name) << Program(name) << QString();
        // Display 99999: no X server listens there.
        QTest::addRow("%s, a display that does not answer", name)
            << Program(name) << QStringLiteral(":99999");
    }
}

void TestDesktopSession::programsSayWhatIsMissing()
{
    QFETCH(QString, program);
    QFETCH(QString, display);

    QProcessEnvironment env = NoDisplay();
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, {});
    QVERIFY2(p.waitForFinished(30000), qPrintable(program));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    // Checked before the exit code, because an abort counts as a crash and its exit code means
    // nothing.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), kNoDesktopSessionExitCode);
    QVERIFY2(err.contains(QLatin1String("needs a desktop session")), qPrintable(err));
    // The text was trimmed above, so the line's own ending does not count and any newline left
    // means a second line.
    QCOMPARE(err.count(QLatin1Char('\n')), 0);
    QVERIFY(p.readAllStandardOutput().isEmpty());
}

void TestDesktopSession::restoreNetworkNeedsNoDisplay()
{
    // The restore asks the network service over the system bus; here that bus is one that
    // does not exist, so nothing on this machine is asked or changed. What matters is that
    // the command gets as far as asking.
    QProcessEnvironment env = NoDisplay();
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
               QStringLiteral("unix:path=/nonexistent/lumvex-test-bus"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(Program("lumvex"), {QStringLiteral("--restore-network")});
    QVERIFY(p.waitForFinished(30000));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QVERIFY2(!err.contains(QLatin1String("desktop session")), qPrintable(err));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() != kNoDesktopSessionExitCode, qPrintable(err));
    // The bus address leads nowhere, so asking must fail, and a message on standard error shows
    // that the command got that far.
    QVERIFY2(!err.trimmed().isEmpty(), "the restore says why it could not ask");
}

// Runs without a GUI application object, so the test itself starts on a machine that has no
// display.
QTEST_GUILESS_MAIN(TestDesktopSession)
#include "test_desktopsession.moc"
