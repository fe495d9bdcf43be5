// What the running window does with the commands of later starts, and the command lines
// that name them.
#include "app/instancecommands.h"
#include "mainwindowfixture.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace lumvex;

class TestInstanceCommands : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void commandLine_data();
    void commandLine();
    void commands_data();
    void commands();
    void showRaisesTheLoginWhileItRuns();
};

void TestInstanceCommands::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("command"); // empty: none
    QTest::addColumn<bool>("inTray");
    QTest::newRow("plain") << QStringList{} << QString() << false;
    QTest::newRow("change") << QStringList{"--change-ip"} << "change-ip" << false;
    QTest::newRow("show") << QStringList{"--show"} << "show" << false;
    QTest::newRow("connect") << QStringList{"--connect"} << "connect" << false;
    QTest::newRow("disconnect") << QStringList{"-platform", "xcb", "--disconnect"} << "disconnect"
                                << false;
    QTest::newRow("session start") << QStringList{"--minimized"} << QString() << true;
    QTest::newRow("unknown") << QStringList{"--change"} << QString() << false;
}

void TestInstanceCommands::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QString, command);
    QFETCH(bool, inTray);
    QList<QByteArray> bytes{"lumvex"};
    for (const QString& a : args)
        bytes << a.toLocal8Bit();
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    const std::optional<QString> found = InstanceCommandOf(int(argv.size()), argv.data());
    QCOMPARE(found.value_or(QString()), command);
    QCOMPARE(StartsInTray(int(argv.size()), argv.data()), inTray);
}

void TestInstanceCommands::commands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("hotkeyOn");
    QTest::addColumn<bool>("lockedOut");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("reason"); // part of the answer
    QTest::addColumn<QString>("intent"); // the window's signal it leads to; empty: none

    QTest::newRow("change") << "change-ip" << true << true << true << false << true << "changing"
                            << "oneClickChangeRequested";
    QTest::newRow("change, not connected")
        << "change-ip" << true << false << true << false << false << "not connected" << QString();
    QTest::newRow("change, hotkey off")
        << "change-ip" << true << true << false << false << false << "Enable Hotkey" << QString();
    QTest::newRow("change, lockout")
        << "change-ip" << true << true << true << true << false << "a moment ago" << QString();
    QTest::newRow("change, before the login")
        << "change-ip" << false << false << true << false << false << "not logged in" << QString();
    QTest::newRow("connect") << "connect" << true << false << false << false << true << "connecting"
                             << "connectRequested";
    QTest::newRow("connect, connected")
        << "connect" << true << true << false << false << false << "already connected" << QString();
    QTest::newRow("disconnect") << "disconnect" << true << true << false << false << true
                                << "disconnecting"
                                << "disconnectRequested";
    QTest::newRow("unknown") << "reboot" << true << true << true << false << false
                             << "unknown command" << QString();
}

void TestInstanceCommands::commands()
{
    QFETCH(QString, command);
    QFETCH(bool, loggedIn);
    QFETCH(bool, connected);
    QFETCH(bool, hotkeyOn);
    QFETCH(bool, lockedOut);
    QFETCH(bool, accepted);
    QFETCH(QString, reason);
    QFETCH(QString, intent);

    test::MainWindowFixture f(QStringLiteral("[A]\nx=1\n"));
    f.state.login.LoggedIn = loggedIn;
    f.state.connection.VpnConnected = connected;
    f.state.options.HotkeyMode = hotkeyOn ? QStringLiteral("2") : QStringLiteral("1");
    f.window->disconnectButton->setEnabled(connected);
    QStringList fired;
    MainWindow* w = f.window.get();
    for (auto [name, signal] :
         {std::pair{"connectRequested", &MainWindow::connectRequested},
          std::pair{"disconnectRequested", &MainWindow::disconnectRequested},
          std::pair{"oneClickChangeRequested", &MainWindow::oneClickChangeRequested}}) {
        const QString n = QString::fromLatin1(name);
        QObject::connect(w, signal, w, [&fired, n] { fired << n; });
    }
    InstanceCommands commands({.state = f.state,
                               .main = *w,
                               .loginWindow = [] { return nullptr; },
                               .ipChangeLockedOut = [lockedOut] { return lockedOut; }});

    const platform::InstanceChannel::Reply reply = commands.handle(command);
    QCOMPARE(reply.accepted, accepted);
    QVERIFY2(reply.text.contains(reason), qPrintable(reply.text));
    // What the command does runs after the answer.
    QVERIFY(fired.isEmpty());
    QTest::qWait(20);
    QCOMPARE(fired, intent.isEmpty() ? QStringList() : QStringList{intent});
}

void TestInstanceCommands::showRaisesTheLoginWhileItRuns()
{
    test::MainWindowFixture f(QStringLiteral("[A]\nx=1\n"), {.loggedIn = false});
    QWidget login;
    QWidget* open = &login;
    InstanceCommands commands({.state = f.state,
                               .main = *f.window,
                               .loginWindow = [&open] { return open; },
                               .ipChangeLockedOut = {}});
    QVERIFY(commands.handle(QStringLiteral("show")).accepted);
    QTRY_VERIFY(login.isVisible());
    QVERIFY(!f.window->isVisible());

    // After the login: the main window, from the tray or minimised.
    open = nullptr;
    f.state.login.LoggedIn = true;
    f.window->showMinimized();
    const platform::InstanceChannel::Reply reply = commands.handle(QStringLiteral("show"));
    QVERIFY(reply.accepted);
    QCOMPARE(reply.text, QStringLiteral("the main window is shown"));
    QTRY_VERIFY(f.window->isVisible() && !f.window->isMinimized());
}

QTEST_MAIN(TestInstanceCommands)
#include "test_instancecommands.moc"
