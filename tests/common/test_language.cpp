#include "common/language.h"
#include "common/messagepresenter.h"
#include "presenterrecorder.h"

#include <QTest>

using namespace lumvex;

class TestLanguage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void localize_data();
    void localize();
    void traditionalKeepsLengthAndPassesOthers();
    void traditionalTakesWholePhrases_data();
    void traditionalTakesWholePhrases();
    void messagesFollowTheLanguage();
    void urlNotOpenedIsTold_data();
    void urlNotOpenedIsTold();
};

void TestLanguage::localize_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("expected");
    QTest::newRow("simplified") << 1 << QStringLiteral("账号不能为空");
    QTest::newRow("english") << 2 << QStringLiteral("The user name cannot be empty");
    QTest::newRow("traditional") << 3 << QStringLiteral("帳號不能為空");
    QTest::newRow("unknown code falls back to simplified") << 7 << QStringLiteral("账号不能为空");
}

void TestLanguage::localize()
{
    QFETCH(int, code);
    QFETCH(QString, expected);
    QCOMPARE(Localize(code, QStringLiteral("The user name cannot be empty"),
                      QStringLiteral("账号不能为空")),
             expected);
}

void TestLanguage::traditionalKeepsLengthAndPassesOthers()
{
    // The conversion goes character by character, so the length stays the same. Latin letters,
    // digits and the full-width comma have no other form and pass through unchanged.
    const QString in = QStringLiteral("欢迎使用Lumvex v8.1，请稍候......");
    const QString out = ToTraditional(in);
    QCOMPARE(out.size(), in.size());
    QCOMPARE(out, QStringLiteral("歡迎使用Lumvex v8.1，請稍候......"));
    QCOMPARE(ToTraditional(QString()), QString());
    QCOMPARE(ApplicationTitle(3), QStringLiteral("Lumvex v8.1"));
}

void TestLanguage::traditionalTakesWholePhrases_data()
{
    QTest::addColumn<QString>("simplified");
    QTest::addColumn<QString>("traditional");
    // One character at a time gave 連接日志 and 帳戶注冊.
    QTest::newRow("phrase picks 誌") << "连接日志"
                                     << "連接日誌";
    QTest::newRow("phrase picks 註") << "帐户注册"
                                     << "帳戶註冊";
    QTest::newRow("账 written 帳 as in Taiwan") << "账号不能为空"
                                                << "帳號不能為空";
    QTest::newRow("账户 and 帐户 alike") << "你的账户已过期"
                                         << "你的帳戶已過期";
    QTest::newRow("the program's words stay") << "用户注册 网络 默认"
                                              << "用戶註冊 網絡 默認";
    // 𫖮 (two UTF-16 units) converts to one: it stays, the phrases around it still count.
    QTest::newRow("a character that would change the length")
        << QStringLiteral("连接𫖮日志") << QStringLiteral("連接𫖮日誌");
    QTest::newRow("Latin and punctuation in between")
        << "自动清理浏览器缓存和Cookies，DNS IP不能为空"
        << "自動清理瀏覽器緩存和Cookies，DNS IP不能為空";
}

void TestLanguage::traditionalTakesWholePhrases()
{
    QFETCH(QString, simplified);
    QFETCH(QString, traditional);
    const QString out = ToTraditional(simplified);
    QCOMPARE(out, traditional);
    QCOMPARE(out.size(), simplified.size());
}

void TestLanguage::messagesFollowTheLanguage()
{
    test::PresenterRecorder recorder;
    int code = kTraditionalChinese;
    Messages messages(recorder, [&] { return code; });
    messages.WarnBox(messages.localize(QStringLiteral("The user name cannot be empty"),
                                       QStringLiteral("账号不能为空")));
    QCOMPARE(recorder.boxes.size(), 1);
    QCOMPARE(recorder.boxes[0].text, QStringLiteral("帳號不能為空"));
    QCOMPARE(recorder.boxes[0].icon, MessagePresenter::Icon::Warning);

    code = kEnglish;
    messages.InfoBox(QStringLiteral("x"));
    QCOMPARE(recorder.boxes[1].caption, QStringLiteral("Lumvex Client v8.1"));
    QCOMPARE(recorder.boxes[1].icon, MessagePresenter::Icon::None);
    code = kSimplifiedChinese;
    recorder.queueAnswer(MessagePresenter::Answer::No);
    QVERIFY(!messages.AskYesNo(QStringLiteral("?")));
    QCOMPARE(recorder.boxes[2].caption, QStringLiteral("Lumvex v8.1"));
}

void TestLanguage::urlNotOpenedIsTold_data()
{
    QTest::addColumn<bool>("browserStarts");
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("told"); // start of the box's text; empty: no box

    const QString page = QStringLiteral("http://127.0.0.1:8000/lumvexclient/usercentre.htm");
    QTest::newRow("browser started") << true << page << kSimplifiedChinese << QString();
    QTest::newRow("no browser") << false << page << kSimplifiedChinese
                                << QStringLiteral("无法启动浏览器");
    QTest::newRow("no browser, English")
        << false << page << kEnglish << QStringLiteral("No web browser could be started");
    // The address is refused before the presenter is asked, so the failing browser plays no part
    // and the user sees no box.
    QTest::newRow("not a web address: neither opened nor told")
        << false << QStringLiteral("file:///etc/passwd") << kEnglish << QString();
}

void TestLanguage::urlNotOpenedIsTold()
{
    QFETCH(bool, browserStarts);
    QFETCH(QString, url);
    QFETCH(int, language);
    QFETCH(QString, told);

    test::PresenterRecorder recorder;
    recorder.browserStarts = browserStarts;
    Messages messages(recorder, [&] { return language; });
    QCOMPARE(messages.OpenUrl(url), browserStarts && IsWebUrl(url));
    // A web address is recorded even when the browser doesn't start, since the presenter has to
    // try before the failure is known.
    QCOMPARE(recorder.urls, IsWebUrl(url) ? QStringList{url} : QStringList{});
    if (told.isEmpty()) {
        QVERIFY(recorder.boxes.isEmpty());
        return;
    }
    QCOMPARE(recorder.boxes.size(), 1);
    const MessagePresenter::Box& box = recorder.boxes[0];
    QVERIFY2(box.text.startsWith(told), qPrintable(box.text));
    // The address stands alone on the last line and the text can be selected, so the user can copy
    // it into a browser by hand.
    QVERIFY2(box.text.endsWith(QLatin1Char('\n') + url), qPrintable(box.text));
    QVERIFY(box.selectableText);
    QCOMPARE(box.icon, MessagePresenter::Icon::Warning);
    QCOMPARE(box.caption, ApplicationTitle(language));
}

// No application object is created; the recorder takes the place of anything that would need one.
QTEST_APPLESS_MAIN(TestLanguage)
#include "test_language.moc"
