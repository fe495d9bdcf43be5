// The update reminder's ticks and the update notice.
#include "common/appstate.h"
#include "common/messagepresenter.h"
#include "dialogs/updatenoticedialog.h"
#include "dialogs/updatereminder.h"
#include "presenterrecorder.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace lumvex;

// Checks the reminder ticks and the update notice against a recorder that collects balloons and
// opened URLs, so nothing reaches the screen's tray or a browser. Each test slot is fed by the
// _data slot of the same name and runs once per row, with its own recorder and LoginState, so no
// row depends on another. The column names there have to match the QFETCH names, and the types as
// well.
class TestUpdateReminder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void ticks_data();
    void ticks();
    void noticeTexts_data();
    void noticeTexts();
    void downloadOpensOnlyWebPages_data();
    void downloadOpensOnlyWebPages();
};

void TestUpdateReminder::ticks_data()
{
    QTest::addColumn<QString>("latest");
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("balloons");
    QTest::addColumn<QString>("title");

    // 8.2 has to count as newer than the program's own version, which the test does not set.
    QTest::newRow("newer version: two balloons") << "8.2" << 1 << 2 << "更新提示";
    QTest::newRow("english") << "8.2" << 2 << 2 << "Update Info";
    // With no balloons expected, the loop over them never runs and the empty title is not
    // compared.
    QTest::newRow("no newer version: silent") << "8.1" << 1 << 0 << "";
}

void TestUpdateReminder::ticks()
{
    QFETCH(QString, latest);
    QFETCH(int, language);
    QFETCH(int, balloons);
    QFETCH(QString, title);

    test::PresenterRecorder recorder;
    LoginState state;
    state.LatestVersion = latest;
    state.LanguageCode = language;
    // The lambda holds a reference to the state, so the state must outlive the messages; the
    // language is read at each call rather than fixed here.
    Messages messages(recorder, [&] { return state.LanguageCode; });

    // 15 s and 30 s after the start; the third tick ends the reminder.
    QCOMPARE(UpdateReminderTick(state, messages), false);
    QCOMPARE(UpdateReminderTick(state, messages), false);
    // The silent row expects the same false, false, true: the reminder runs its full course even
    // with nothing to announce.
    QCOMPARE(UpdateReminderTick(state, messages), true);
    // A tick after the end still returns true and must add no balloon: four calls, two balloons.
    QCOMPARE(UpdateReminderTick(state, messages), true);
    QCOMPARE(recorder.balloons.size(), balloons);
    for (const auto& balloon : recorder.balloons) {
        QCOMPARE(balloon.title, title);
        QVERIFY(!balloon.text.isEmpty());
    }
}

void TestUpdateReminder::noticeTexts_data()
{
    QTest::addColumn<int>("language");
    // The order has to match the list built in noticeTexts(), because the two are compared whole.
    QTest::addColumn<QStringList>("texts"); // caption, label, download, later

    QTest::newRow("simplified") << 1
                                << QStringList{"软件更新",
                                               "已经有新版，请立即下载更新，否则可能无法使用",
                                               "立即下载", "下次再说"};
    QTest::newRow("english") << 2
                             << QStringList{"Update",
                                            "There have been updated version, the old version "
                                            "may not be available, we strongly recommend that "
                                            "you download the latest version",
                                            "Download", "Cancel"};
    QTest::newRow("traditional") << 3
                                 << QStringList{"軟件更新",
                                                "已經有新版，請立即下載更新，否則可能無法使用",
                                                "立即下載", "下次再說"};
}

void TestUpdateReminder::noticeTexts()
{
    QFETCH(int, language);
    QFETCH(QStringList, texts);

    test::PresenterRecorder recorder;
    LoginState state;
    state.LanguageCode = language;
    UpdateNoticeDialog notice(state, Messages(recorder, [&] { return state.LanguageCode; }));
    // show() returns at once, where exec() would block before the test could click a button.
    notice.show();
    QCOMPARE(QStringList({notice.windowTitle(), notice.messageLabel->text(),
                          notice.downloadButton->text(), notice.laterButton->text()}),
             texts);
    notice.laterButton->click();
    QVERIFY(!notice.isVisible());
    // Putting the update off leaves this empty, while the download button sets it to "2".
    QVERIFY(state.UpdateAccepted.isEmpty());
    QVERIFY(recorder.urls.isEmpty());
}

void TestUpdateReminder::downloadOpensOnlyWebPages_data()
{
    // The download address comes from the back end's discovery reply; every URL the
    // program opens in the browser passes the same rule.
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("opened");

    QTest::newRow("http") << "http://127.0.0.1:1/download/lumvex82.exe" << true;
    QTest::newRow("https") << "https://dl.example/lumvex82.exe" << true;
    // The scheme must match regardless of case, and the recorded URL must keep the original
    // spelling, not a lower-cased form.
    QTest::newRow("HTTPS upper-case") << "HTTPS://DL.EXAMPLE/lumvex82.exe" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("data") << "data:text/html,<script>alert(1)</script>" << false;
    QTest::newRow("ftp") << "ftp://dl.example/lumvex82.exe" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("relative") << "download/lumvex82.exe" << false;
    // Without a scheme the address is refused, not completed to http.
    QTest::newRow("no scheme, host first") << "dl.example/lumvex82.exe" << false;
}

void TestUpdateReminder::downloadOpensOnlyWebPages()
{
    QFETCH(QString, url);
    QFETCH(bool, opened);
    test::PresenterRecorder recorder;
    LoginState state;
    state.DownloadUrl = url;
    UpdateNoticeDialog notice(state, Messages(recorder, [&] { return state.LanguageCode; }));
    notice.show();
    notice.downloadButton->click();
    QCOMPARE(recorder.urls, opened ? QStringList{url} : QStringList());
    // Holds for refused addresses too: the choice is recorded and the notice closes although no
    // URL was opened.
    QCOMPARE(state.UpdateAccepted, QStringLiteral("2"));
    QVERIFY(!notice.isVisible());
}

// Widgets need a QApplication, which the guiless variant of this macro would not create.
QTEST_MAIN(TestUpdateReminder)
#include "test_updatereminder.moc"
