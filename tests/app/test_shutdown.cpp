// The close of the program on the simulated dialer and network: the close request with its
// question and checks, the close's restoration steps, a request from outside that closes
// without asking, and nothing dialled after the close.
#include "../tunnel/connectionrig.h"
#include "app/shutdowncontroller.h"
#include "common/language.h"
#include "common/registrylayout.h"
#include "tunnel/ipchange.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace lumvex;

namespace {

const QString kHongKong = QStringLiteral("香港");
using Answer = MessagePresenter::Answer;

// The rig with the close as the program wires it; the close's end of the event loop is
// recorded.
struct CloseRig
{
    // Must succeed before the other members are used, since shutdown stays null until then. On
    // false the callers print the backend's error.
    bool start()
    {
        if (!rig.start())
            return false;
        rig.l2tp.setIpsecFlag();
        // Taken before anything connects, as the state that networkBack() later compares the
        // routes with.
        routesBefore = rig.routes();
        // Built after the rig has started, because it takes references to the rig's window,
        // options and hotkey. The exit function records the code instead of ending the event loop,
        // so a test can go on and check the result.
        shutdown = std::make_unique<ShutdownController>(ShutdownController::Dependencies{
            .main = *rig.window,
            .state = rig.state,
            .messages = rig.messages,
            .options = *rig.optionBox,
            .hotkey = *rig.hotkey,
            .savedSelection = &rig.savedSelection,
            .network = &rig.network,
            .connection = rig.controller.get(),
            .exit = [this](int code) { exits.append(code); },
        });
        rig.window->show();
        return true;
    }

    // Connected to 香港03 with the lock on and DNS servers of the user's.
    void connectWithLock()
    {
        // The DNS servers and the lock are set before the dial, so that the connection makes the
        // changes to routes and DNS that a close has to undo.
        rig.state.options.DnsServers = QStringLiteral("8.8.8.8");
        rig.window->localLockCheck->setChecked(true);
        rig.connect(kHongKong, QStringLiteral("香港03"));
        rig.pollAt(1500);
    }

    // True when the routes equal those from before the connection, the adapter has no static DNS
    // servers and the flags say that no change is in force. Routes and flags are both compared,
    // because flags alone could be reset while the routes stay changed.
    bool networkBack()
    {
        const NetworkFlags& f = rig.state.network;
        return rig.routes() == routesBefore &&
               rig.dns.adapter(QStringLiteral("eth0")).staticServers.isEmpty() &&
               f.DnsMode == QLatin1String("1") && !f.BypassRouteApplied &&
               !f.DefaultRoutesRemoved && !f.ServerRouteApplied && !f.DnsRoutesApplied;
    }

    // Declared first and so destroyed last, after the shutdown controller that refers to its
    // parts.
    test::ConnectionRig rig;
    QStringList routesBefore;
    QList<int> exits;
    std::unique_ptr<ShutdownController> shutdown;
};

} // namespace

class TestShutdown : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void closeRequest_data();
    void closeRequest();
    void closeRestores_data();
    void closeRestores();
    void requestFromOutsideClosesOnce();
    void nothingDialsAfterTheClose();
};

// An empty box text means that no message may appear. The idle row queues Yes as well, but nothing
// asks for it. The last row is refused by the check of the options, so its answer plays no part
// either.
void TestShutdown::closeRequest_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("bothChanges");
    QTest::addColumn<bool>("answerYes");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QString>("box");

    const int zh = kSimplifiedChinese;
    const QString question = QStringLiteral("VPN正在连接,关闭将断开VPN连接,您确定要关闭吗");
    QTest::newRow("idle: closes without asking") << zh << false << false << true << true << "";
    QTest::newRow("connected, Yes: closes") << zh << true << false << true << true << question;
    QTest::newRow("connected, No: stays connected, minimised")
        << zh << true << false << false << false << question;
    QTest::newRow("connected (English)")
        << kEnglish << true << false << true << true
        << "Network is connected, are you sure you want to close it?";
    // The expected text is converted from the simplified question, so the two cannot drift apart.
    QTest::newRow("connected (Traditional)")
        << kTraditionalChinese << true << false << true << true << ToTraditional(question);
    QTest::newRow("redial and automatic change both ticked: refused")
        << kEnglish << false << true << true << false
        << "Auto redial and Auto Change IP cannot simultaneously enabled";
}

void TestShutdown::closeRequest()
{
    QFETCH(int, language);
    QFETCH(bool, connected);
    QFETCH(bool, bothChanges);
    QFETCH(bool, answerYes);
    QFETCH(bool, closes);
    QFETCH(QString, box);

    CloseRig t;
    QVERIFY2(t.start(), qPrintable(t.rig.backend.error()));
    t.rig.state.login.LanguageCode = language;
    MainWindow& w = *t.rig.window;
    if (connected)
        t.connectWithLock();
    if (bothChanges) {
        w.autoChangeCheck->setChecked(true);
        w.autoChangeIntervalEdit->setText(QStringLiteral("30"));
        w.redialCheck->setChecked(true);
        w.redialIntervalEdit->setText(QStringLiteral("15"));
    }
    // Drops messages from connecting, so that lastText() below can come just from the close.
    t.rig.presenter.clear();
    // The answer must be queued before close(), which asks the question and acts on the reply
    // before it returns.
    t.rig.presenter.queueAnswer(answerYes ? Answer::Yes : Answer::No);

    // close() returns whether the window accepted the request, so false here means that the close
    // was refused.
    QCOMPARE(w.close(), closes);

    QCOMPARE(t.rig.presenter.lastText(), box);
    QCOMPARE(t.shutdown->closed(), closes);
    // Exactly one exit with code 0, or none at all after a refusal.
    QCOMPARE(t.exits, closes ? QList<int>{0} : QList<int>{});
    if (closes) {
        QVERIFY(t.networkBack());
        QVERIFY(!t.rig.state.connection.VpnConnected);
        QCOMPARE(t.rig.dialer->activeConnection().handle, 0u);
        return;
    }
    // A refusal leaves everything as it was.
    QVERIFY(w.isVisible());
    QCOMPARE(t.rig.state.connection.VpnConnected, connected);
    // The lock removes the default routes while connected, so a refused close must leave them
    // removed; without a connection they were never touched.
    QCOMPARE(t.rig.state.network.DefaultRoutesRemoved, connected);
    if (connected)
        QVERIFY(w.isMinimized());
}

// Each stage leaves something different to undo: a live connection, a dial under way, or a lock
// that outlived its connection. The idle row has nothing to undo and no login, and must still
// close.
void TestShutdown::closeRestores_data()
{
    QTest::addColumn<QString>("stage");
    QTest::addColumn<bool>("loggedIn");

    QTest::newRow("connected with the lock") << "connected" << true;
    QTest::newRow("dialling with the lock") << "dialling" << true;
    QTest::newRow("after a drop, lock still in force") << "dropped" << true;
    QTest::newRow("never connected, no login") << "idle" << false;
}

void TestShutdown::closeRestores()
{
    QFETCH(QString, stage);
    QFETCH(bool, loggedIn);

    CloseRig t;
    QVERIFY2(t.start(), qPrintable(t.rig.backend.error()));
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The program directory is kept with its trailing separator.
    t.rig.state.login.ProgramDirectory = folder.path() + QLatin1Char('/');
    // Creates empty files under the names that the close deletes. Without them the check at the
    // end would pass even if nothing was deleted.
    for (const char* name : ShutdownController::kBatchFiles) {
        QFile file(folder.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    MainWindow& w = *t.rig.window;
    if (stage != QLatin1String("idle")) {
        t.connectWithLock();
        QVERIFY(t.rig.state.network.DefaultRoutesRemoved);
        // Shows that networkBack() can fail, so its success after the close means something.
        QVERIFY(!t.networkBack());
    }
    // Ends the first connection and starts a second dial, so the close finds an attempt that is
    // still under way.
    if (stage == QLatin1String("dialling")) {
        t.rig.window->disconnectButton->click();
        t.rig.connect(kHongKong, QStringLiteral("香港02"), 2000);
    } else if (stage == QLatin1String("dropped")) {
        // Hangs up in the dialer, behind the controller's back; the tick afterwards is how the
        // controller learns of the drop.
        t.rig.dialer->hangUp(quint32(t.rig.state.connection.ConnHandle), 0);
        t.rig.controller->dropCheckTick();
    }
    t.rig.state.login.LoggedIn = loggedIn;
    // Counted just before the close, because the disconnect in the dialling stage may have sent a
    // report of its own.
    const int reportsBefore = t.rig.requests("stopcheck").size();

    QVERIFY(w.close());

    QVERIFY(t.networkBack());
    QCOMPARE(t.rig.state.connection.ConnHandle, quintptr(0));
    QCOMPARE(t.rig.dialer->activeConnection().handle, 0u);
    // The dial entry must be gone as well as the connection, or it would stay behind in the
    // system.
    QVERIFY(!t.rig.dialer->entryExists(t.rig.state.connection.EntryName));
    QVERIFY(!w.trayIcon->isVisible());
    QVERIFY(!t.rig.state.connection.SpeedTestRunning);
    for (const char* name : ShutdownController::kBatchFiles)
        QVERIFY(!QFile::exists(folder.filePath(QLatin1String(name))));
    // The close sends no stop report and stops every timer.
    QCOMPARE(t.rig.requests("stopcheck").size(), reportsBefore);
    QCOMPARE(t.rig.runningTimers(), QStringList{});
    QCOMPARE(t.exits, QList<int>{0});
    // Only a logged-in user's selection is kept.
    QCOMPARE(t.rig.savedSelection.lineIndexText(),
             loggedIn ? QString::number(w.lineSelector->currentIndex()) : QString());
}

// A signal or the end of the session: no question, no box, even with options that fail
// their checks (they are then not saved); the close runs once.
void TestShutdown::requestFromOutsideClosesOnce()
{
    CloseRig t;
    QVERIFY2(t.start(), qPrintable(t.rig.backend.error()));
    t.connectWithLock();
    MainWindow& w = *t.rig.window;
    // Redial with an interval of 5 does not pass the option checks. A normal close would stop with
    // a message, while this one must go through in silence.
    w.redialCheck->setChecked(true);
    w.redialIntervalEdit->setText(QStringLiteral("5"));
    t.rig.presenter.clear();
    QSignalSpy finished(t.shutdown.get(), &ShutdownController::closeFinished);

    // Called twice and followed by a window close, as when a signal and the end of the session
    // come together. The signal count and the exit list below both show a single run.
    t.shutdown->endRequested();
    t.shutdown->endRequested();
    w.close();

    QCOMPARE(finished.size(), 1);
    QCOMPARE(t.exits, QList<int>{0});
    QVERIFY(t.rig.presenter.boxes.isEmpty());
    QVERIFY(!w.isVisible());
    QVERIFY(t.networkBack());
    QCOMPARE(t.rig.dialer->activeConnection().handle, 0u);
    // The value may be missing or hold an earlier interval; what matters is that the 5 was not
    // saved.
    const auto saved = t.rig.registry.value(platform::RegistryRoot::CurrentUser,
                                            reglayout::kUserKey, QStringLiteral("redialtime"));
    QVERIFY(!saved || saved->text != QLatin1String("5"));
}

// An IP change waiting before its dial when the close runs dials nothing afterwards.
void TestShutdown::nothingDialsAfterTheClose()
{
    CloseRig t;
    QVERIFY2(t.start(), qPrintable(t.rig.backend.error()));
    IpChangeController change(IpChangeController::Dependencies{
        .view = t.rig.window->connectionView(),
        .state = t.rig.state,
        .messages = t.rig.messages,
        .connection = *t.rig.controller,
        .timings = {.nextLinePauseMs = 300},
    });
    t.connectWithLock();
    QTimer::singleShot(50, t.shutdown.get(), &ShutdownController::endRequested);

    change.selectNextLine();
    QTRY_VERIFY(!change.waiting());

    QCOMPARE(t.exits, QList<int>{0});
    QCOMPARE(t.rig.state.connection.ConnHandle, quintptr(0));
    QCOMPARE(t.rig.dialer->activeConnection().handle, 0u);
    QVERIFY(t.networkBack());
}

QTEST_MAIN(TestShutdown)
#include "test_shutdown.moc"
