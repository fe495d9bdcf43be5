// The IP change on the simulated dialer: the choice of the next line, the scheduled change
// and the one-click change with its lockout.
#include "common/language.h"
#include "connectionrig.h"
#include "tunnel/ipchange.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace lumvex;

namespace {

const QString kHongKong = QStringLiteral("香港");
// Must differ from -1, which the table already uses for no current row. The tree's size is known
// only once the rig has started, so nextLine() turns this value into a real row there.
constexpr int kLastRow = -2; // stands for the tree's last row

// The rig with the IP change as the program wires it, connected to 香港01.
struct IpChangeRig
{
    // Returns false before `change` is created, so it stays null when the rig fails. Tests must
    // check the result before they use `change`.
    bool start()
    {
        if (!rig.start())
            return false;
        rig.l2tp.setIpsecFlag();
        // The 15 s lockout far outlasts a test's own steps, so it can still be seen running after
        // a change. The tail and the pause before the next line are cut to 10 ms, because the
        // tests really wait for those.
        change = std::make_unique<IpChangeController>(IpChangeController::Dependencies{
            .view = rig.window->connectionView(),
            .state = rig.state,
            .messages = rig.messages,
            .connection = *rig.controller,
            .browserTraces = &rig.traces,
            .timings = {.lockoutMs = 15000, .lockoutTailMs = 10, .nextLinePauseMs = 10},
        });
        ConnectIpChange(*rig.window, *change);
        ConnectHotkey(*rig.hotkey, *rig.window);
        // Lets the rig ask whether a change is still in one of its own waits. The lambda captures
        // `this`, so this object must stay at its address once it has started.
        rig.alsoWaiting = [this] { return change->waiting(); };
        return true;
    }

    // Dials at the rig's current time and then polls at 1500 ms, by which time the connection is
    // up. This leaves row 0 as the line a change starts from.
    void connectFirstLine()
    {
        rig.connect(kHongKong, QStringLiteral("香港01"));
        rig.pollAt(1500);
    }

    QString rowName(int row) const { return rig.window->lineTreeModel->record(row).name; }
    int lastRow() const { return rig.window->lineTreeModel->rowCount() - 1; }
    // The line the last connect command dialled, from its status line.
    QString dialledLine() const
    {
        // Chinese status texts use the full-width colon U+FF1A and others may use the ASCII one,
        // so the later of the two marks the start of the name. If the text has neither, both
        // searches give -1, and -1 + 1 = 0 returns the whole text.
        const QString text = rig.window->currentLineLabel->text();
        return text.mid(std::max(text.lastIndexOf(QChar(0xFF1A)), text.lastIndexOf(u':')) + 1);
    }

    // Declared before `change`, which is built on the rig's window, state and controller. Members
    // are destroyed in reverse order, so the change goes first.
    test::ConnectionRig rig;
    std::unique_ptr<IpChangeController> change;
};

} // namespace

// Each test function builds a rig of its own, and a `_data` function runs that test once per row,
// so no connection, lockout or message carries over.
class TestIpChange : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void nextLine_data();
    void nextLine();
    void singleRowRedialsIt();
    void scheduledChange_data();
    void scheduledChange();
    void oneClickChange_data();
    void oneClickChange();
    void lockoutEndsAfterItsTick();
    void lineChosenInTheSelector_data();
    void lineChosenInTheSelector();
};

void TestIpChange::nextLine_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("next");

    QTest::newRow("after the first row, the second") << 0 << 1;
    QTest::newRow("after the last row, the first") << kLastRow << 0;
    QTest::newRow("no row current: the first") << -1 << 0;
}

void TestIpChange::nextLine()
{
    QFETCH(int, current);
    QFETCH(int, next);

    IpChangeRig t;
    QVERIFY2(t.start(), qPrintable(t.rig.backend.error()));
    t.rig.choose(kHongKong, QStringLiteral("香港03"));
    // Set after choose(), so that this row and not the chosen 香港03 decides what comes next. For -1
    // the next row is -1 + 1 = 0.
    t.rig.state.connection.CurrentLineRow = current == kLastRow ? t.lastRow() : current;
    t.change->selectNextLine();
    t.rig.settle();

    MainWindow& w = *t.rig.window;
    // The stored row, the tree's focus, the selector and the dialled name must all agree. A change
    // that moved only some of them would start the following one from the wrong line.
    QCOMPARE(t.rig.state.connection.CurrentLineRow, next);
    QCOMPARE(w.lineTree->focusedRow(), next);
    QCOMPARE(w.lineSelector->currentText(), t.rowName(next));
    QCOMPARE(t.dialledLine(), t.rowName(next));
    QVERIFY(t.rig.state.connection.ConnHandle != 0);
}

void TestIpChange::singleRowRedialsIt()
{
    IpChangeRig t;
    QVERIFY2(t.start(), qPrintable(t.rig.backend.error()));
    MainWindow& w = *t.rig.window;
    w.lineSearchEdit->setText(QStringLiteral("香港05"));
    w.searchClicked();
    QCOMPARE(w.lineTreeModel->rowCount(), 1);
    // The second round starts from row 0, which the first one dialled. With a single row, row 1 is
    // past the end, so the choice wraps to 0 and the same line is dialled again.
    for (int change = 0; change < 2; ++change) {
        t.change->selectNextLine();
        t.rig.settle();
        QCOMPARE(t.dialledLine(), QStringLiteral("香港05"));
    }
}

void TestIpChange::scheduledChange_data()
{
    QTest::addColumn<bool>("autoChange");
    QTest::addColumn<bool>("clear");
    QTest::addColumn<bool>("clearFails");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("dialled");
    QTest::addColumn<QString>("status");

    const int zh = kSimplifiedChinese;
    // Connected to 香港01 (row 0): the next line is row 1, 香港02.
    QTest::newRow("on: the next line") << true << false << false << zh << "香港02"
                                       << "正在建立连接";
    QTest::newRow("on, clearing first") << true << true << false << zh << "香港02"
                                        << "正在建立连接";
    // An empty `dialled` means that no new connection may exist afterwards.
    QTest::newRow("on, clearing fails: stays down")
        << true << true << true << zh << QString() << "正在清理缓存和cookies";
    QTest::newRow("on, clearing fails (English)")
        << true << true << true << kEnglish << QString() << "cleaning browser cache and cookies";
    QTest::newRow("off: nothing") << false << false << false << zh << "香港01"
                                  << "连接成功";
}

void TestIpChange::scheduledChange()
{
    QFETCH(bool, autoChange);
    QFETCH(bool, clear);
    QFETCH(bool, clearFails);
    QFETCH(int, language);
    QFETCH(QString, dialled);
    QFETCH(QString, status);

    IpChangeRig t;
    QVERIFY2(t.start(), qPrintable(t.rig.backend.error()));
    t.rig.state.login.LanguageCode = language;
    MainWindow& w = *t.rig.window;
    // The options are set before connecting, because the timer is expected to run as soon as the
    // connection is up.
    w.autoChangeCheck->setChecked(autoChange);
    w.autoChangeIntervalEdit->setText(QStringLiteral("30"));
    w.clearBrowserCheck->setChecked(clear);
    t.connectFirstLine();
    QCOMPARE(t.rig.controller->autoChangeTimer()->isActive(), autoChange);
    // The 30 s typed into the field gives a timer of 40 s, ten more than entered.
    if (autoChange)
        QCOMPARE(t.rig.controller->autoChangeTimer()->interval(), 40000);
    // The connect command cleared once already; the change clears again.
    t.rig.traces.calls.clear();
    // Switched on only after the connect, so that the connect's own clearing succeeds and just the
    // change meets the failure.
    t.rig.traces.failCookies = clearFails;

    // The tick is called directly; waiting for the real timer would take 40 s.
    t.rig.controller->autoChangeTick();
    t.rig.settle();

    // Nothing polls the dialer after the change, so a successful one still shows the dialling text
    // here, not the connected one.
    QCOMPARE(w.statusLabel->text(), status);
    QCOMPARE(t.rig.traces.calls.isEmpty(), !clear);
    // The schedule goes on across the change.
    QCOMPARE(t.rig.controller->autoChangeTimer()->isActive(), autoChange);
    // The old connection is hung up before the clearing, so a failed clearing leaves neither the
    // old line nor a new one. The status then holds no line name to compare.
    if (dialled.isEmpty()) {
        QVERIFY(!t.rig.state.connection.VpnConnected);
        QCOMPARE(t.rig.state.connection.ConnHandle, quintptr(0));
        return;
    }
    QCOMPARE(t.dialledLine(), dialled);
    QVERIFY(t.rig.state.connection.ConnHandle != 0);
}

void TestIpChange::oneClickChange_data()
{
    QTest::addColumn<bool>("hotkey");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("dialled");
    QTest::addColumn<QString>("message");

    const int zh = kSimplifiedChinese;
    QTest::newRow("hotkey on: the next line, then the lockout")
        << true << false << zh << "香港02" << QString();
    // The click starts the lockout even though it dials nothing.
    QTest::newRow("hotkey off: only the lockout") << false << false << zh << "香港01" << QString();
    QTest::newRow("during the lockout: the message")
        << true << true << zh << "香港01"
        << "你更换IP太频繁了，别累坏了，请稍等一下即可";
    QTest::newRow("during the lockout: the message (English)")
        << true << true << kEnglish << "香港01"
        << "You replace the IP too much, do not tired, please wait a moment";
    QTest::newRow("during the lockout: the message (Traditional)")
        << true << true << kTraditionalChinese << "香港01"
        << ToTraditional(QStringLiteral("你更换IP太频繁了，别累坏了，请稍等一下即可"));
}

void TestIpChange::oneClickChange()
{
    QFETCH(bool, hotkey);
    QFETCH(bool, locked);
    QFETCH(int, language);
    QFETCH(QString, dialled);
    QFETCH(QString, message);

    IpChangeRig t;
    QVERIFY2(t.start(), qPrintable(t.rig.backend.error()));
    t.rig.state.login.LanguageCode = language;
    MainWindow& w = *t.rig.window;
    w.hotkeyCheck->setChecked(hotkey);
    w.hotkeySelector->setCurrentText(QStringLiteral("F8"));
    t.connectFirstLine();
    // Started by hand after the connect, so that the click below is the first one and already
    // meets a running lockout.
    if (locked)
        t.change->lockoutTimer()->start();
    const quintptr handleBefore = t.rig.state.connection.ConnHandle;

    // A press of the hotkey clicks the hidden menu item; without the hotkey option no key
    // is registered, and the item is clicked as the press would.
    if (hotkey)
        QVERIFY(t.rig.keys.press(platform::kKeyF8));
    else
        w.clickOneClickChange();
    t.rig.settle();

    QCOMPARE(t.change->lockoutTimer()->isActive(), true);
    QCOMPARE(t.dialledLine(), dialled);
    // A new dial brings a new handle. Where the line stays 香港01 the handle must be the same, which
    // shows the connection was not dropped and redialled.
    QCOMPARE(t.rig.state.connection.ConnHandle != handleBefore,
             dialled != QStringLiteral("香港01"));
    if (message.isEmpty()) {
        QVERIFY(t.rig.presenter.boxes.isEmpty());
        return;
    }
    QCOMPARE(t.rig.presenter.boxes.size(), 1);
    QCOMPARE(t.rig.presenter.lastText(), message);
    QCOMPARE(t.rig.presenter.boxes.last().icon, MessagePresenter::Icon::Warning);
    QVERIFY(t.rig.state.connection.VpnConnected);
}

// The lockout's tick waits its tail, then lets the next click through.
void TestIpChange::lockoutEndsAfterItsTick()
{
    IpChangeRig t;
    QVERIFY2(t.start(), qPrintable(t.rig.backend.error()));
    // Without the hotkey option a click would start only the lockout and dial no line.
    t.rig.window->hotkeyCheck->setChecked(true);
    t.rig.window->hotkeySelector->setCurrentText(QStringLiteral("F8"));
    t.connectFirstLine();
    t.change->oneClickChange();
    t.rig.settle();
    QCOMPARE(t.dialledLine(), QStringLiteral("香港02"));
    QVERIFY(t.change->lockoutTimer()->isActive());

    // Stands for the 15 s running out. The timer is still active right after the call, since the
    // tick first waits its 10 ms tail.
    t.change->lockoutTick();
    QVERIFY(t.change->lockoutTimer()->isActive());
    QTRY_VERIFY(!t.change->lockoutTimer()->isActive());
    t.rig.pollAt(30000);
    t.change->oneClickChange();
    t.rig.settle();
    QVERIFY(t.rig.presenter.boxes.isEmpty());
    // 香港03 and not 香港02 again: the second change counts on from the line that the first one
    // dialled.
    QCOMPARE(t.dialledLine(), QStringLiteral("香港03"));
}

void TestIpChange::lineChosenInTheSelector_data()
{
    QTest::addColumn<bool>("scheduled");
    QTest::newRow("one-click change") << false;
    QTest::newRow("scheduled change") << true;
}

// A line chosen in the selector, no row of the tree clicked: the change dials the line
// after the connected one, not the tree's first.
void TestIpChange::lineChosenInTheSelector()
{
    QFETCH(bool, scheduled);
    IpChangeRig t;
    QVERIFY2(t.start(), qPrintable(t.rig.backend.error()));
    MainWindow& w = *t.rig.window;
    w.hotkeyCheck->setChecked(true);
    w.hotkeySelector->setCurrentText(QStringLiteral("F8"));
    if (scheduled) {
        w.autoChangeCheck->setChecked(true);
        w.autoChangeIntervalEdit->setText(QStringLiteral("30"));
    }
    t.rig.choose(kHongKong, QStringLiteral("香港03"));
    // Done after choosing and before connecting, so the connect has only the selector to go by. If
    // the change still took -1 as the current row, it would dial row 0, 香港01.
    w.lineTree->setFocusedRow(-1);
    w.connectButton->click();
    t.rig.settle();
    t.rig.pollAt(1500);
    QVERIFY(t.rig.state.connection.VpnConnected);

    if (scheduled)
        t.change->scheduledChange();
    else
        QVERIFY(t.rig.keys.press(platform::kKeyF8));
    t.rig.settle();
    QCOMPARE(t.dialledLine(), QStringLiteral("香港04"));
}

QTEST_MAIN(TestIpChange)
#include "test_ipchange.moc"
