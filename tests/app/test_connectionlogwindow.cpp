// The connection log window as its command runs it: it opens on the log so far, follows
// new lines live, shows the log anew when old dials are dropped, and copies the whole log.
#include "app/connectionlogcommand.h"
#include "app/connectionlogwindow.h"
#include "common/language.h"
#include "presenterrecorder.h"
#include "tunnel/connectionlog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace lumvex;

class TestConnectionLogWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void followsTheLogAndCopiesIt();
};

void TestConnectionLogWindow::followsTheLogAndCopiesIt()
{
    int language = kEnglish;
    test::PresenterRecorder presenter;
    Messages messages(presenter, [&language] { return language; });
    QWidget owner;
    ConnectionLog log;
    log.beginDial(QStringLiteral("香港01 (香港)"));
    log.add(QStringLiteral("Dialling 127.10.1.1"));
    ConnectionLogCommand command(log, messages, &owner);

    command.open();
    ConnectionLogWindow* window = command.window();
    QVERIFY(window && window->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("Connection log"));
    QCOMPARE(window->copyButton->text(), QStringLiteral("Copy"));
    QVERIFY(window->logView->isReadOnly());
    QCOMPARE(window->logView->toPlainText(), log.text());

    log.add(QStringLiteral("The dial failed: error 691"));
    QCOMPARE(window->logView->toPlainText(), log.text());
    for (int dial = 0; dial < ConnectionLog::kKeptDials; ++dial)
        log.beginDial(QStringLiteral("another line"));
    QVERIFY(!window->logView->toPlainText().contains(QStringLiteral("香港01")));
    QCOMPARE(window->logView->toPlainText(), log.text());

    window->copyButton->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), log.text());

    // Opened again: the same window, in the language of the moment.
    window->close();
    language = kSimplifiedChinese;
    command.open();
    QCOMPARE(command.window(), window);
    QCOMPARE(window->windowTitle(), QStringLiteral("连接日志"));
    QCOMPARE(window->copyButton->text(), QStringLiteral("复制"));
}

QTEST_MAIN(TestConnectionLogWindow)
#include "test_connectionlogwindow.moc"
