// The demo from the outside: lumvex-demo on a virtual X server, a user typing the demo
// account into the login window, the main window showing the demo's areas and lines, and a
// connection with its public address. Then the commands a desktop binds to keys, from
// second starts of the program: the running window changes the IP, disconnects and
// connects, and a plain second start brings the running window up and ends.
#include "skip.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace lumvex;

class TestDemoEndToEnd : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void logInAndConnectAsAUserWould();
    void secondStartsTalkToTheRunningDemo();

private:
    struct Run
    {
        int exitCode = -1;
        QString out;
        QString err;
    };
    // Starts `program` (the demo when empty) with the demo's environment and waits for it.
    Run runOnce(const QStringList& args, const QString& program = {});
    QString stateField(const QString& name) const;
    // Runs xdotool with the arguments; its standard output, trimmed.
    QString xdotool(const QStringList& args, int timeoutMs = 10000);
    QStringList visibleDemoWindows();
    QString readState() const;
    // True once the demo has ended; the waits below stop early then, with its exit status.
    bool demoEnded() const { return m_demo.state() == QProcess::NotRunning; }
    QByteArray demoEndedText() const;

    QTemporaryDir m_dir;
    QProcess m_xserver;
    QProcess m_demo;
    QString m_display;
    QString m_xdotool;
    QString m_program;
    QProcessEnvironment m_env;
};

void TestDemoEndToEnd::initTestCase()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    m_xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xvfb.isEmpty() || m_xdotool.isEmpty())
        test::skipTest(QStringLiteral("the end-to-end demo check needs Xvfb and xdotool "
                                      "(scripts/setup installs both)"));
    const QString demo = qEnvironmentVariable("LUMVEX_TEST_BUILD_DIR") + "/bin/lumvex-demo";
    QVERIFY2(QFile::exists(demo), qPrintable(demo + " is missing"));
    QVERIFY(m_dir.isValid());

    // Xvfb picks a free display and writes its number to descriptor 3.
    const QString displayFile = m_dir.filePath(QStringLiteral("display"));
    m_xserver.start(QStringLiteral("sh"),
                    {QStringLiteral("-c"),
                     QStringLiteral("exec \"$0\" -displayfd 3 -screen 0 1280x1024x24 -nolisten "
                                    "tcp 3>\"$1\""),
                     xvfb, displayFile});
    QVERIFY(m_xserver.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile(displayFile).size() > 0, 15000);
    QFile file(displayFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    m_display = QStringLiteral(":") + QString::fromLatin1(file.readAll()).trimmed();
    // The number can arrive before the server answers its first client; the demo checks
    // the display once at start and gives up, so wait until the server answers.
    QTRY_VERIFY_WITH_TIMEOUT(!xdotool({QStringLiteral("getdisplaygeometry")}, 5000).isEmpty(),
                             15000);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("LUMVEX_DEMO_STATE_FILE"), m_dir.filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("HOME"), m_dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
    m_env = env;
    m_program = demo;
    m_demo.setProcessEnvironment(env);
    m_demo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_demo.start(demo, {});
    QVERIFY(m_demo.waitForStarted());
}

void TestDemoEndToEnd::cleanupTestCase()
{
    for (QProcess* p : {&m_demo, &m_xserver}) {
        if (p->state() == QProcess::NotRunning)
            continue;
        p->terminate();
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
}

QString TestDemoEndToEnd::xdotool(const QStringList& args, int timeoutMs)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    p.setProcessEnvironment(env);
    p.start(m_xdotool, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QByteArray TestDemoEndToEnd::demoEndedText() const
{
    return QStringLiteral("lumvex-demo ended early (exit code %1, %2)")
        .arg(m_demo.exitCode())
        .arg(m_demo.exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed")
                                                        : QStringLiteral("exited"))
        .toUtf8();
}

QStringList TestDemoEndToEnd::visibleDemoWindows()
{
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--class"), QStringLiteral("lumvex-demo")})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString TestDemoEndToEnd::readState() const
{
    QFile file(m_dir.filePath(QStringLiteral("state")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void TestDemoEndToEnd::logInAndConnectAsAUserWould()
{
    // The login window, then the notice board beside it.
    QTRY_VERIFY_WITH_TIMEOUT(demoEnded() || visibleDemoWindows().size() >= 2, 30000);
    QVERIFY2(!demoEnded(), demoEndedText().constData());
    QVERIFY2(readState().startsWith(QLatin1String("loggedin=0 main=0")), qPrintable(readState()));
    const QString login = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                   QStringLiteral("--name"), QStringLiteral("^Lumvex v8.1$")})
                              .section(QLatin1Char('\n'), 0, 0);
    QVERIFY2(!login.isEmpty(), "no login window titled \"Lumvex v8.1\"");

    // Click into the user name field, type the account, Tab to the password, Enter.
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), login});
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), login, QStringLiteral("160"),
             QStringLiteral("121"), QStringLiteral("click"), QStringLiteral("1")});
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
             QStringLiteral("demo")});
    xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
             QStringLiteral("demo123")});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});

    // The main window shows the demo's areas and fills its line tree.
    QTRY_VERIFY_WITH_TIMEOUT(demoEnded() || (readState().contains(QLatin1String("main=1")) &&
                                             !readState().contains(QLatin1String("rows=0 "))),
                             30000);
    QVERIFY2(!demoEnded(), demoEndedText().constData());
    const QString state = readState();
    QVERIFY2(state.startsWith(QLatin1String("loggedin=1 main=1 ")), qPrintable(state));
    for (const char* area : {"香港", "台湾", "日本", "韩国", "美国"})
        QVERIFY2(state.contains(QString::fromUtf8(area)), qPrintable(state));
    QVERIFY2(state.contains(QStringLiteral("user=用户名：demo  到期时间：2027-12-31")),
             qPrintable(state));

    // Mode one, then the connect button: the first line connects and the status area
    // shows the public address the demo's back end hands out for it.
    const QString main = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                  QStringLiteral("--name"), QStringLiteral("^Lumvex v8.1$")})
                             .section(QLatin1Char('\n'), 0, 0);
    QVERIFY2(!main.isEmpty(), "no main window titled \"Lumvex v8.1\"");
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), main});
    // Mode one, the IP-change hotkey on (the switch of the bound command too), connect.
    for (const char* at : {"178 155", "504 206", "565 135"}) {
        const QStringList xy = QString::fromLatin1(at).split(QLatin1Char(' '));
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), main, xy.at(0), xy.at(1),
                 QStringLiteral("click"), QStringLiteral("1")});
    }
    QTRY_VERIFY2_WITH_TIMEOUT(
        readState().contains(QStringLiteral("publicip=公网IP：198.51.100.37")),
        qPrintable(readState()), 30000);
    QCOMPARE(m_demo.state(), QProcess::Running);
}

TestDemoEndToEnd::Run TestDemoEndToEnd::runOnce(const QStringList& args, const QString& program)
{
    QProcess p;
    p.setProcessEnvironment(m_env);
    p.start(program.isEmpty() ? m_program : program, args);
    Run run;
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        run.err = QStringLiteral("did not end");
        return run;
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    run.err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    return run;
}

// A field of the state line ("line", "status", ...): up to the next field.
QString TestDemoEndToEnd::stateField(const QString& name) const
{
    const QString state = readState().trimmed();
    const QString key = QLatin1Char(' ') + name + QLatin1Char('=');
    const qsizetype at = state.indexOf(key);
    if (at < 0)
        return {};
    const qsizetype from = at + key.size();
    const qsizetype next = state.indexOf(QRegularExpression(QStringLiteral(" [a-z]+=")), from);
    return state.mid(from, next < 0 ? -1 : next - from);
}

void TestDemoEndToEnd::secondStartsTalkToTheRunningDemo()
{
    QVERIFY2(!demoEnded(), demoEndedText().constData());
    QTRY_VERIFY_WITH_TIMEOUT(stateField(QStringLiteral("status")) == QStringLiteral("连接成功"),
                             10000);

    // The IP change, as a key bound in the desktop runs it: a new dial. The demo's back
    // end hands out the same address once more first, which the window notes.
    Run change = runOnce({QStringLiteral("--change-ip")});
    QVERIFY2(change.exitCode == 0, qPrintable(change.out + change.err));
    QCOMPARE(change.out, QStringLiteral("lumvex-demo: changing the IP"));
    QTRY_VERIFY2_WITH_TIMEOUT(
        stateField(QStringLiteral("status")) == QStringLiteral("连接成功") &&
            stateField(QStringLiteral("publicip")).contains(QStringLiteral("IP 未改变")),
        qPrintable(readState()), 30000);
    // Right after a change the window holds the next one back; the command says so.
    Run tooSoon = runOnce({QStringLiteral("--change-ip")});
    QCOMPARE(tooSoon.exitCode, 1);
    QVERIFY2(tooSoon.err.contains(QStringLiteral("a moment ago")), qPrintable(tooSoon.err));
    // Once the lockout is over, the next change brings another address.
    QElapsedTimer waited;
    waited.start();
    Run next;
    do {
        QTest::qWait(2000);
        next = runOnce({QStringLiteral("--change-ip")});
    } while (next.exitCode == 1 && next.err.contains(QStringLiteral("a moment ago")) &&
             waited.elapsed() < 60000);
    QVERIFY2(next.exitCode == 0, qPrintable(next.out + next.err));
    QTRY_VERIFY2_WITH_TIMEOUT(stateField(QStringLiteral("status")) == QStringLiteral("连接成功") &&
                                  stateField(QStringLiteral("publicip"))
                                      .startsWith(QStringLiteral("公网IP：192.0.2.143")),
                              qPrintable(readState()), 30000);

    // A plain second start: the running window gets the focus and the start ends.
    const QString main = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                  QStringLiteral("--name"), QStringLiteral("^Lumvex v8.1$")})
                             .section(QLatin1Char('\n'), 0, 0);
    const QString root = xdotool({QStringLiteral("search"), QStringLiteral("--maxdepth"),
                                  QStringLiteral("0"), QStringLiteral("--name"), QString()})
                             .section(QLatin1Char('\n'), 0, 0);
    xdotool({QStringLiteral("windowfocus"), root});
    QVERIFY(xdotool({QStringLiteral("getwindowfocus")}) != main);
    // The X server takes a focus change only from a client that has seen the last one
    // (its request's time is later): the pointer passing over the window, as a user's
    // does, brings the program's time on. (With a window manager the manager decides.)
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), main, QStringLiteral("400"),
             QStringLiteral("300")});
    QTest::qWait(200);
    Run again = runOnce({});
    QVERIFY2(again.exitCode == 0, qPrintable(again.out + again.err));
    QVERIFY2(again.out.startsWith(QStringLiteral("lumvex-demo: already running")),
             qPrintable(again.out));
    QTRY_COMPARE_WITH_TIMEOUT(xdotool({QStringLiteral("getwindowfocus")}), main, 10000);

    // Disconnect; a change then has nothing to change and says so.
    Run disconnect = runOnce({QStringLiteral("--disconnect")});
    QVERIFY2(disconnect.exitCode == 0, qPrintable(disconnect.out + disconnect.err));
    QTRY_VERIFY2_WITH_TIMEOUT(stateField(QStringLiteral("status")) ==
                                  QStringLiteral("连接已经断开"),
                              qPrintable(readState()), 30000);
    Run refused = runOnce({QStringLiteral("--change-ip")});
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("not connected")), qPrintable(refused.err));

    Run connect = runOnce({QStringLiteral("--connect")});
    QVERIFY2(connect.exitCode == 0, qPrintable(connect.out + connect.err));
    QTRY_VERIFY2_WITH_TIMEOUT(stateField(QStringLiteral("status")) == QStringLiteral("连接成功"),
                              qPrintable(readState()), 30000);

    // The normal program has no window running: the demo's does not answer for it.
    const QString normal = qEnvironmentVariable("LUMVEX_TEST_BUILD_DIR") + "/bin/lumvex";
    Run other = runOnce({QStringLiteral("--change-ip")}, normal);
    QCOMPARE(other.exitCode, 2);
    QVERIFY2(other.err.contains(QStringLiteral("no lumvex window is running")),
             qPrintable(other.err));
    QCOMPARE(m_demo.state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestDemoEndToEnd)
#include "test_demo_e2e.moc"
