// Refreshing the line list from the reference back end ("刷新线路").
#include "backend/digests.h"
#include "catalogue/areabar.h"
#include "catalogue/linetreemodel.h"
#include "mainwindowfixture.h"
#include "refserverfixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QTest>

using namespace lumvex;
using lumvex::test::MainWindowFixture;
using lumvex::test::RefServerFixture;

namespace {

// Triggers the window's refresh action against a reference server and checks what becomes of the
// catalogue, the area bar, the area selector and the line tree. Each case builds its own
// RefreshFixture, whose window starts with one old area holding one old line, so old and new
// content can be told apart. The case then adjusts the login state, a server fault or the saved
// selection, triggers the action and compares straight away. That works only while the refresh has
// finished by the time trigger() returns.
const QString kOldCatalogue = QStringLiteral("[旧区]\n旧线路=SCR,1%,1,1|1\n");

// Names are collected in row order, so a comparison also catches lines that arrive in the wrong
// order.
QStringList TreeNames(const MainWindow& w)
{
    QStringList names;
    for (int i = 0; i < w.lineTreeModel->rowCount(); ++i)
        names.append(w.lineTreeModel->record(i).name);
    return names;
}

// A started reference back end with the small fixture and a window logged in as alice.
struct RefreshFixture
{
    RefreshFixture() : backend(RefServerFixture::smallFixture()), main(kOldCatalogue)
    {
        // The result is stored for the test to check, because a QVERIFY2 here would leave just the
        // constructor and the test would run on.
        started = backend.start();
        LoginState& login = main.state.login;
        // The login state is filled in by hand, without a login exchange. The refresh request is
        // made up from this host, user name and token.
        login.ServiceHost = backend.host(refserver::ListenerRole::Service);
        login.UserName = QStringLiteral("alice");
        login.ViewToken = ComputeLoginDigests("alice", "secret1").ViewToken;
        main.startUp();
    }

    // Declared before the window fixture, so it is destroyed after it and the server outlives the
    // window.
    RefServerFixture backend;
    MainWindowFixture main;
    bool started = false;
};

} // namespace

class LineRefreshTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refreshReplacesTheCatalogue_data();
    void refreshReplacesTheCatalogue();
    void failedRefreshKeepsTheOldList_data();
    void failedRefreshKeepsTheOldList();
    void refreshDuringBatchTest();
    void refreshWithUnreadableSavedArea();
};

void LineRefreshTest::refreshReplacesTheCatalogue_data()
{
    // The language code, 1 to 3, and not the position in a language selector, which counts from 0.
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("Simplified") << 1 << "flushvpnlistlumvex81.php"
                                << "测试区" << QStringList{"测试01", "测试02", "测试03"};
    QTest::newRow("English") << 2 << "flushvpnlistlumvex81_en.php"
                             << "Test area" << QStringList{"Test 01", "Test 02", "Test 03"};
    QTest::newRow("Traditional") << 3 << "flushvpnlistlumvex81_tw.php"
                                 << "測試區" << QStringList{"測試01", "測試02", "測試03"};
}

void LineRefreshTest::refreshReplacesTheCatalogue()
{
    QFETCH(int, language);
    QFETCH(QString, file);
    QFETCH(QString, area);
    QFETCH(QStringList, lines);

    RefreshFixture f;
    QVERIFY2(f.started, qPrintable(f.backend.error()));
    f.main.state.login.LanguageCode = language;
    MainWindow& w = *f.main.window;
    w.refreshLinesAction->trigger();
    QTRY_VERIFY(!f.main.refresh->waiting());

    QVERIFY(f.main.presenter.boxes.isEmpty());
    QCOMPARE(f.main.catalogue.listAreas(), QStringList{area});
    QCOMPARE(w.areaBar->count(), 1);
    QCOMPARE(w.areaBar->item(0)->text(), area);
    QCOMPARE(TreeNames(w), lines);
    // Addresses arrive scrambled and come out as sent.
    QCOMPARE(w.lineTreeModel->record(0).ip, QString("127.0.0.2"));
    QCOMPARE(w.lineTreeModel->record(2).ip, QString("127.0.0.4"));
    QCOMPARE(w.lineSelector->currentText(), lines.first());

    const auto requests = f.backend.log().forEndpoint("flushvpnlist");
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].method, QByteArray("GET"));
    QCOMPARE(QString::fromLatin1(requests[0].target),
             "/sysadmin/useradmin/" + file + "?viewstr=" + f.main.state.login.ViewToken +
                 "&&viewuser=alice");
}

void LineRefreshTest::failedRefreshKeepsTheOldList_data()
{
    QTest::addColumn<int>("action"); // refserver::FaultAction; -1: a wrong view token
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("message");

    const QString zh = QStringLiteral("无法更新服务器列表，请稍后再试");
    QTest::newRow("empty reply") << int(refserver::FaultAction::EmptyBody) << 1 << zh;
    QTest::newRow("server error") << int(refserver::FaultAction::ServerError) << 1 << zh;
    QTest::newRow("connection closed") << int(refserver::FaultAction::Close) << 1 << zh;
    QTest::newRow("wrong token, English") << -1 << 2
                                          << "Unable to update the server list, please try "
                                             "again later";
}

void LineRefreshTest::failedRefreshKeepsTheOldList()
{
    QFETCH(int, action);
    QFETCH(int, language);
    QFETCH(QString, message);

    RefreshFixture f;
    QVERIFY2(f.started, qPrintable(f.backend.error()));
    f.main.state.login.LanguageCode = language;
    if (action < 0) {
        f.main.state.login.ViewToken = QStringLiteral("00000000");
    } else {
        refserver::Fault fault;
        fault.endpoint = QStringLiteral("flushvpnlist");
        fault.action = refserver::FaultAction(action);
        f.backend.logic().addFault(fault);
    }
    MainWindow& w = *f.main.window;
    w.refreshLinesAction->trigger();
    QTRY_VERIFY(!f.main.refresh->waiting());

    QCOMPARE(f.main.presenter.boxes.size(), 1);
    QCOMPARE(f.main.presenter.lastText(), message);
    QCOMPARE(f.main.presenter.boxes.last().icon, MessagePresenter::Icon::None);
    QCOMPARE(f.main.catalogue.listAreas(), QStringList{"旧区"});
    QCOMPARE(w.areaBar->item(0)->text(), QString("旧区"));
    QCOMPARE(TreeNames(w), QStringList{"旧线路"});
}

void LineRefreshTest::refreshDuringBatchTest()
{
    RefreshFixture f;
    QVERIFY2(f.started, qPrintable(f.backend.error()));
    MainWindow& w = *f.main.window;
    f.main.state.connection.SpeedTestRunning = true;
    w.refreshLinesAction->trigger();
    QTRY_VERIFY(!f.main.refresh->waiting());

    // The list and the area bar are new; the tree keeps the rows being measured.
    QCOMPARE(f.main.catalogue.listAreas(), QStringList{"测试区"});
    QCOMPARE(w.areaBar->item(0)->text(), QString("测试区"));
    QCOMPARE(TreeNames(w), QStringList{"旧线路"});
    QCOMPARE(f.main.presenter.lastText(), QString("请先关闭测速"));
}

void LineRefreshTest::refreshWithUnreadableSavedArea()
{
    RefreshFixture f;
    QVERIFY2(f.started, qPrintable(f.backend.error()));
    f.main.saveSelection("abc", "0");
    MainWindow& w = *f.main.window;
    w.refreshLinesAction->trigger();
    QTRY_VERIFY(!f.main.refresh->waiting());

    // The refresh ends after refilling the area selector, with the conversion error shown.
    QCOMPARE(f.main.presenter.boxes.size(), 1);
    QVERIFY(f.main.presenter.lastText().contains("abc"));
    QCOMPARE(w.areaSelector->itemText(0), QString("测试区"));
    QCOMPARE(TreeNames(w), QStringList{"旧线路"});
}

QTEST_MAIN(LineRefreshTest)
#include "test_linerefresh.moc"
