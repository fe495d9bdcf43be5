/*
 * Checks how DecodeWebText settles on an encoding for a fetched page. Each row gives raw bytes, a
 * Content-Type value and whether the body is HTML, with GB18030 as the fallback. A byte order mark
 * beats the header, the header beats the page's own declaration, and an undeclared body that is
 * valid UTF-8 is read as such before the fallback applies. Each row carries the same Chinese text,
 * so a wrong choice shows up as garbled characters.
 */
#include "backend/webpage.h"

#include <QStringEncoder>
#include <QTest>

using namespace lumvex;

class TestWebPage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void chooseEncoding_data();
    void chooseEncoding();
};

namespace {

const QString kText = QStringLiteral("公告：线路维护");

QByteArray encoded(const char* name, const QString& text)
{
    QStringEncoder enc(name);
    return enc.encode(text);
}

} // namespace

void TestWebPage::chooseEncoding_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<bool>("isHtml");
    QTest::addColumn<QString>("expected");

    const QByteArray gbk = encoded("GB18030", kText);
    const QByteArray utf8 = kText.toUtf8();

    QTest::newRow("no declaration: back end's encoding")
        << gbk << QByteArray("text/html") << true << kText;
    QTest::newRow("header charset wins over the fallback")
        << utf8 << QByteArray("text/html; charset=UTF-8") << true << kText;
    // The tag is plain ASCII, the same bytes in either encoding, so it appears unchanged in the
    // expected text.
    QTest::newRow("meta charset")
        << QByteArray("<html><head><meta charset=\"utf-8\"></head><body>") + utf8 << QByteArray()
        << true << QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>") + kText;
    QTest::newRow("meta http-equiv names gb2312")
        << QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">") +
               gbk
        << QByteArray("text/html") << true
        << QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; "
                          "charset=gb2312\">") +
               kText;
    // The bytes are GBK although the tag claims UTF-8; following the tag would garble the text.
    QTest::newRow("header beats the page's own declaration")
        << QByteArray("<meta charset=\"utf-8\">") + gbk << QByteArray("text/html;charset=GBK")
        << true << QStringLiteral("<meta charset=\"utf-8\">") + kText;
    QTest::newRow("undeclared valid utf-8") << utf8 << QByteArray("text/html") << true << kText;
    // An unknown name is treated as if no charset had been given, not as an error.
    QTest::newRow("unknown charset name falls through to the fallback")
        << gbk << QByteArray("text/html; charset=x-no-such") << true << kText;
    // The mark's three bytes select UTF-8 against the header and are missing from the decoded
    // text.
    QTest::newRow("byte order mark beats everything")
        << QByteArray("\xEF\xBB\xBF") + utf8 << QByteArray("text/html; charset=GBK") << true
        << kText;
    // With isHtml false the tag is ordinary text, and the bytes after it are still read with the
    // fallback.
    QTest::newRow("style sheets ignore meta-like text")
        << QByteArray("/* <meta charset=\"utf-8\"> */") + gbk << QByteArray("text/css") << false
        << QStringLiteral("/* <meta charset=\"utf-8\"> */") + kText;
}

void TestWebPage::chooseEncoding()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(bool, isHtml);
    QFETCH(QString, expected);
    QCOMPARE(DecodeWebText(body, contentType, "GB18030", isHtml), expected);
}

QTEST_GUILESS_MAIN(TestWebPage)
#include "test_webpage.moc"
