// The normal program (its platform layer as lumvex composes it: the Linux implementations,
// and routes, DNS and dials through lumvexd) with its windows offscreen, driven the way a
// user drives it, for the end-to-end tests (see programlab.h). Message boxes go to a
// recorder instead of the screen, since nobody would close them; it answers questions Yes.
//
//   program_driver USER PASSWORD DNS_SERVERS
//
// It logs in, and once the main window shows lines prints "ready LANGUAGE_CODE". Then it
// follows commands on standard input:
//   connect LINE LOCK     mode one, the line named LINE, the network lock on (1) or off
//                         (0), then the connect button
//   disconnect            the disconnect button
//   autochange SECONDS    the option box's automatic IP change on with that interval, or
//   autochange off        off (the connect button saves the option box)
//   redial SECONDS | off  the option box's redial after a drop, the same way
//   hotkey on | off       the option box's IP-change hotkey
//   change                the one-click IP change: the hidden menu item the hotkey clicks
//   soon TIMER MS         the next tick of the running timer TIMER ("autochangeline": the
//                         automatic IP change, "autodialstatus": the drop check,
//                         "onechangetime": the one-click change's lockout) comes after MS
//                         instead of its interval; that tick runs as any other and the
//                         timer goes on with its interval (the lockout's tail, the wait
//                         after its tick, also ends after MS); prints "soon TIMER ok", or
//                         "soon TIMER not running" (then nothing changes)
//   lockout               prints "lockout over" once the one-click change's lockout is over
//                         (at once when none runs)
//   close                 the window's close box; prints "close refused" when the program
//                         keeps its window
//   fastest               mode one, the lock off, then the fastest-line menu item
//   log                   prints the connection log, each line as "log: LINE", and then
//                         "log: -- end --"
//   exit                  the tray menu's exit; prints "exited"
// and reports what changes: "status TEXT" for the status line, "line NAME" for the line
// selected, "connected" and "disconnected" as the connection comes and goes, "told: TEXT"
// for each message box, "balloon: TEXT" for each balloon and "publicip ADDRESS" when a
// connection's public address was found. When the program has ended its event loop (the
// close, the exit) it prints "closed" and ends.
#include "app/application.h"
#include "app/loginwindow.h"
#include "app/mainwindow.h"
#include "app/shutdowncontroller.h"
#include "modalwindow.h"
#include "normalplatform.h"
#include "platform/linux/desktophotkey.h"
#include "platform/service/servicenotice.h"
#include "presenterrecorder.h"
#include "tunnel/connectioncontroller.h"
#include "tunnel/connectionlog.h"
#include "tunnel/ipchange.h"
#include "tunnel/publicip.h"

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
#include <QTimerEvent>
#include <cstdio>
#include <memory>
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

    // Prints "lockout over" once the one-click change's lockout is over.
    void awaitLockoutEnd()
    {
        m_awaitingLockout = true;
        look();
    }

    void look()
    {
        IpChangeController* change = m_app.ipChange();
        if (m_awaitingLockout && (!change || !change->lockoutTimer()->isActive())) {
            m_awaitingLockout = false;
            say(QStringLiteral("lockout over"));
        }
        for (const MessagePresenter::Box& box : std::as_const(m_shown.boxes))
            say(QStringLiteral("told: ") + box.text);
        m_shown.boxes.clear();
        for (const test::PresenterRecorder::Balloon& balloon : std::as_const(m_shown.balloons))
            say(QStringLiteral("balloon: ") + balloon.text);
        m_shown.balloons.clear();
        MainWindow* main = m_app.mainWindow();
        if (!main)
            return;
        // The connection first: an IP change's disconnect comes before its next line.
        const bool connected = m_app.state().connection.VpnConnected;
        if (connected != m_connected) {
            m_connected = connected;
            say(connected ? QStringLiteral("connected") : QStringLiteral("disconnected"));
        }
        const QString line = main->lineSelector->currentText();
        if (line != m_line) {
            m_line = line;
            say(QStringLiteral("line ") + line);
        }
        const QString status = main->statusLabel->text();
        if (status != m_status) {
            m_status = status;
            say(QStringLiteral("status ") + status);
        }
        const QString publicIp = m_app.publicIp() ? m_app.publicIp()->currentAddress() : QString();
        if (publicIp != m_publicIp) {
            m_publicIp = publicIp;
            if (!publicIp.isEmpty())
                say(QStringLiteral("publicip ") + publicIp);
        }
    }

private:
    Application& m_app;
    test::PresenterRecorder& m_shown;
    QTimer m_timer;
    QString m_status;
    QString m_line;
    bool m_connected = false;
    bool m_awaitingLockout = false;
    QString m_publicIp;
};

// An option of the box: ticked with its interval, or not ticked ("off").
void setOption(QCheckBox* check, QLineEdit* interval, const QString& value)
{
    const bool on = value != QLatin1String("off");
    check->setChecked(on);
    if (on && interval)
        interval->setText(value);
}

// Brings a running timer's next tick forward to `ms` from now. That tick runs as any
// other: the timer is running with its own interval again when its handlers see it, so
// they may stop it or change the interval as they would.
class EarlyTick final : public QObject
{
public:
    static void arm(QTimer* timer, int ms)
    {
        if (!timer->findChild<EarlyTick*>(QString(), Qt::FindDirectChildrenOnly))
            new EarlyTick(timer);
        timer->start(ms);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Timer)
            return false;
        m_timer->removeEventFilter(this);
        m_timer->start(m_interval);
        QTimerEvent tick(m_timer->timerId());
        QCoreApplication::sendEvent(m_timer, &tick);
        deleteLater();
        return true;
    }

private:
    explicit EarlyTick(QTimer* timer)
        : QObject(timer), m_timer(timer), m_interval(timer->interval())
    {
        timer->installEventFilter(this);
    }

    QTimer* m_timer;
    int m_interval;
};

void follow(const QString& command, Application& app, Watcher& watcher)
{
    MainWindow& w = *app.mainWindow();
    const QStringList words = command.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString verb = words.value(0);
    if (verb == QLatin1String("connect") && words.size() == 3) {
        w.pptpModeButton->setChecked(true);
        w.lineSelector->setCurrentIndex(w.lineSelector->findText(words.at(1)));
        w.localLockCheck->setChecked(words.at(2) == QLatin1String("1"));
        w.connectButton->click();
    } else if (verb == QLatin1String("fastest")) {
        w.pptpModeButton->setChecked(true);
        w.localLockCheck->setChecked(false);
        w.fastestLineAction->trigger();
    } else if (verb == QLatin1String("log")) {
        const QStringList lines = app.connectionLog().lines();
        for (const QString& line : lines)
            say(QStringLiteral("log: ") + line);
        say(QStringLiteral("log: -- end --"));
    } else if (verb == QLatin1String("disconnect")) {
        w.disconnectButton->click();
    } else if (verb == QLatin1String("autochange") && words.size() == 2) {
        setOption(w.autoChangeCheck, w.autoChangeIntervalEdit, words.at(1));
    } else if (verb == QLatin1String("redial") && words.size() == 2) {
        setOption(w.redialCheck, w.redialIntervalEdit, words.at(1));
    } else if (verb == QLatin1String("hotkey") && words.size() == 2) {
        setOption(w.hotkeyCheck, nullptr, words.at(1));
    } else if (verb == QLatin1String("change")) {
        w.oneClickChangeAction->trigger();
    } else if (verb == QLatin1String("soon") && words.size() == 3) {
        QTimer* timer = nullptr;
        for (QObject* owner :
             {static_cast<QObject*>(app.connection()), static_cast<QObject*>(app.ipChange())})
            if (owner && !timer)
                timer = owner->findChild<QTimer*>(words.at(1), Qt::FindDirectChildrenOnly);
        const bool running = timer && timer->isActive();
        const int ms = words.at(2).toInt();
        if (running)
            EarlyTick::arm(timer, ms);
        // The lockout ends its tail after its tick: that comes after MS as well.
        IpChangeController* change = app.ipChange();
        if (running && change && timer == change->lockoutTimer()) {
            QTimer* tail = change->lockoutTailTimer();
            QObject::connect(
                timer, &QTimer::timeout, tail,
                [tail, ms] {
                    if (tail->isActive())
                        EarlyTick::arm(tail, ms);
                },
                Qt::SingleShotConnection);
        }
        say(QStringLiteral("soon %1 %2").arg(words.at(1), running ? "ok" : "not running"));
    } else if (verb == QLatin1String("lockout")) {
        watcher.awaitLockoutEnd();
    } else if (verb == QLatin1String("close")) {
        w.close();
        if (!app.shutdown().closed())
            say(QStringLiteral("close refused"));
    } else if (verb == QLatin1String("exit")) {
        w.trayExitAction->trigger();
        say(QStringLiteral("exited"));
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
    PlatformServices platform = MakeNormalPlatform(service, localRoutes);
    // The desktop's global keys, as the program has them (its tray and notifications are
    // left out here).
    platform.globalHotkey = platform::linux_impl::MakeDesktopGlobalHotkey(
        platform::linux_impl::CurrentSessionKind(), QDBusConnection::sessionBus());
    Application app(std::move(platform), Hosts::FromEnvironment(), ClientUrls::FromBuildConfig(),
                    std::move(recorder));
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
            follow(command, app, watcher);
        }
    });
    const int code = app.exec();
    watcher.look();
    say(QStringLiteral("closed"));
    return code;
}
