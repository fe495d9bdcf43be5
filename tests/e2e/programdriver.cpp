// The normal program (its platform layer as lumvex composes it: the Linux implementations,
// and routes, DNS and dials through lumvexd) with its windows offscreen, driven the way a
// user drives it, for the end-to-end tests (see programlab.h). Message boxes go to a
// recorder instead of the screen, since nobody would close them.
//
//   program_driver USER PASSWORD DNS_SERVERS
//
// It logs in, and once the main window shows lines prints "ready LANGUAGE_CODE". Then it
// follows commands on standard input:
//   connect LINE LOCK     mode one, the line named LINE, the network lock on (1) or off
//                         (0), then the connect button
//   disconnect            the disconnect button
//   fastest               mode one, the lock off, then the fastest-line menu item
//   log                   prints the connection log, each line as "log: LINE", and then
//                         "log: -- end --"
//   exit                  the tray menu's exit; prints "exited" and ends
// and reports what changes: "status TEXT" for the status line, "connected" and
// "disconnected" as the connection comes and goes, "told: TEXT" for each message box.
#include "app/application.h"
#include "app/loginwindow.h"
#include "app/mainwindow.h"
#include "modalwindow.h"
#include "normalplatform.h"
#include "platform/service/servicenotice.h"
#include "presenterrecorder.h"
#include "tunnel/connectionlog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

using namespace lumvex;

namespace {

constexpr int kWatchIntervalMs = 5;

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Reports the status line, the connection and message boxes as they change.
class Watcher final : public QObject
{
public:
    Watcher(Application& app, test::PresenterRecorder& shown) : m_app(app), m_shown(shown)
    {
        connect(&m_timer, &QTimer::timeout, this, &Watcher::look);
        m_timer.start(kWatchIntervalMs);
    }

    void look()
    {
        for (const MessagePresenter::Box& box : std::as_const(m_shown.boxes))
            say(QStringLiteral("told: ") + box.text);
        m_shown.boxes.clear();
        MainWindow* main = m_app.mainWindow();
        if (!main)
            return;
        const QString status = main->statusLabel->text();
        if (status != m_status) {
            m_status = status;
            say(QStringLiteral("status ") + status);
        }
        const bool connected = m_app.state().connection.VpnConnected;
        if (connected != m_connected) {
            m_connected = connected;
            say(connected ? QStringLiteral("connected") : QStringLiteral("disconnected"));
        }
    }

private:
    Application& m_app;
    test::PresenterRecorder& m_shown;
    QTimer m_timer;
    QString m_status;
    bool m_connected = false;
};

void follow(const QString& command, Application& app)
{
    MainWindow& w = *app.mainWindow();
    const QStringList words = command.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.value(0) == QLatin1String("connect") && words.size() == 3) {
        w.pptpModeButton->setChecked(true);
        w.lineSelector->setCurrentIndex(w.lineSelector->findText(words.at(1)));
        w.localLockCheck->setChecked(words.at(2) == QLatin1String("1"));
        w.connectButton->click();
    } else if (words.value(0) == QLatin1String("fastest")) {
        w.pptpModeButton->setChecked(true);
        w.localLockCheck->setChecked(false);
        w.fastestLineAction->trigger();
    } else if (words.value(0) == QLatin1String("log")) {
        const QStringList lines = app.connectionLog().lines();
        for (const QString& line : lines)
            say(QStringLiteral("log: ") + line);
        say(QStringLiteral("log: -- end --"));
    } else if (words.value(0) == QLatin1String("disconnect")) {
        w.disconnectButton->click();
    } else if (words.value(0) == QLatin1String("exit")) {
        w.trayExitAction->trigger();
        say(QStringLiteral("exited"));
        QCoreApplication::exit(0);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lumvex"));
    const QStringList args = qapp.arguments();
    if (args.size() != 4) {
        std::fputs("usage: program_driver USER PASSWORD DNS_SERVERS\n", stderr);
        return 2;
    }

    platform::ServiceConnection service(QDBusConnection::systemBus());
    platform::LinuxRouteTable localRoutes;
    auto recorder = std::make_unique<test::PresenterRecorder>();
    test::PresenterRecorder& shown = *recorder;
    Application app(MakeNormalPlatform(service, localRoutes), Hosts::FromEnvironment(),
                    ClientUrls::FromBuildConfig(), std::move(recorder));
    platform::ShowServiceProblems(service, app.messages());

    test::onNextModal<LoginWindow>([&args](LoginWindow& login) {
        login.userNameEdit->setText(args.at(1));
        login.passwordEdit->setText(args.at(2));
        login.loginButton->click();
    });
    if (!app.start()) {
        say(QStringLiteral("login refused"));
        return 1;
    }
    QApplication::setQuitOnLastWindowClosed(false);
    MainWindow& w = *app.mainWindow();
    w.show();
    Watcher watcher(app, shown);

    QTimer ready;
    QObject::connect(&ready, &QTimer::timeout, &ready, [&] {
        if (w.lineSelector->count() == 0)
            return;
        ready.stop();
        // The DNS servers chosen in the settings window (the start-up has restored the
        // saved options by now).
        app.state().options.DnsServers = args.at(3);
        say(QStringLiteral("ready %1").arg(app.state().login.LanguageCode));
    });
    ready.start(kWatchIntervalMs);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &input, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(buffer, n);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString command = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            watcher.look();
            follow(command, app);
        }
    });
    return qapp.exec();
}
