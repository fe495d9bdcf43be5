/*
 * Exercises a text holder whose operations return their result and, when the keep argument is
 * true, also store it as the new text. Many tests therefore call an operation twice on one object:
 * first without keeping, to see the text unchanged, then with keeping. The path tests depend on
 * the folder, files and environment variables that initTestCase prepares and cleanupTestCase
 * removes in part. The last test does the same with a page fetched from a local HTTP server.
 */
#include "backend/pagetext.h"
#include "common/workingtext.h"
#include "httpfixture.h"
#include "skip.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

using namespace lumvex;
using lumvex::test::HttpFixture;

class TestWorkingText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void constructorsAndKeep();
    void replaceText_data();
    void replaceText();
    void findText_data();
    void findText();
    void fileNameOf_data();
    void fileNameOf();
    void fileExistsAt();
    void expandEnv_data();
    void expandEnv();
    void resolveExecutable_data();
    void resolveExecutable();
    void resolveExecutableKeep();
    void fetchUrl();

private:
    QString m_dir; // lower-case folder: the command-line rule lower-cases before testing files
};

void TestWorkingText::initTestCase()
{
    // The process id keeps two runs on the same machine from sharing, and deleting, each other's
    // folder.
    m_dir = QDir::tempPath() +
            QStringLiteral("/lumvex-strings-%1").arg(QCoreApplication::applicationPid());
    // On a case-sensitive file system a lower-cased command line would miss files under a folder
    // with capitals, so the path rows could not give their expected results.
    if (m_dir != m_dir.toLower())
        test::skipTest(QStringLiteral("the temporary folder's path (%1) is not lower-case; set "
                                      "TMPDIR to a lower-case folder")
                           .arg(m_dir));
    // mkpath creates missing parents too, so this one call makes both m_dir and the subfolder that
    // the files below need.
    QDir().mkpath(m_dir + QStringLiteral("/my dir"));
    // The files stay empty because the tests look for their presence, not their content.
    // "Upper.exe" has a capital so that a lookup in lower case misses it where file names are
    // case-sensitive.
    for (const QString& name : {QStringLiteral("/prog.exe"), QStringLiteral("/my dir/prog.exe"),
                                QStringLiteral("/Upper.exe")}) {
        QFile file(m_dir + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // These variables feed the expansion rows. The padded value shows that trimming happens after
    // expansion, and the 2000-character value exceeds the 1023 characters that still fit.
    qputenv("LUMVEX_T_DIR", m_dir.toUtf8());
    qputenv("LUMVEX_T_A", "alpha");
    qputenv("LUMVEX_T_SPACED", "  padded  ");
    qputenv("LUMVEX_T_LONG", QByteArray(2000, 'v'));
}

void TestWorkingText::cleanupTestCase()
{
    // An empty path makes QDir mean the current directory, so without this test a run that never
    // set m_dir would delete its own working directory.
    if (!m_dir.isEmpty())
        QDir(m_dir).removeRecursively();
}

void TestWorkingText::constructorsAndKeep()
{
    QCOMPARE(WorkingText::create()->GetText(), QString());
    QCOMPARE(WorkingText::create(QStringLiteral("Abc"))->GetText(), QStringLiteral("Abc"));
    QCOMPARE(WorkingText::create(-42)->GetText(), QStringLiteral("-42"));

    const WorkingTextPtr s = WorkingText::create(QStringLiteral("MiXeD"));
    // The order matters: the call that does not keep comes first, while the mixed-case text is
    // still there to be found unchanged.
    QCOMPARE(s->ToLower(false), QStringLiteral("mixed"));
    QCOMPARE(s->GetText(), QStringLiteral("MiXeD"));
    QCOMPARE(s->ToLower(true), QStringLiteral("mixed"));
    QCOMPARE(s->GetText(), QStringLiteral("mixed"));
}

void TestWorkingText::replaceText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("oldText");
    QTest::addColumn<QString>("newText");
    // QtTest checks each streamed value against its column's type, which is why the rows cast the
    // flags to unsigned and write 0u.
    QTest::addColumn<unsigned>("flags");
    QTest::addColumn<QString>("expected");

    QTest::newRow("all") << "a-b-c"
                         << "-"
                         << "+" << unsigned(rfReplaceAll) << "a+b+c";
    QTest::newRow("first only") << "a-b-c"
                                << "-"
                                << "+" << 0u << "a+b-c";
    QTest::newRow("case matters") << "Ab ab"
                                  << "ab"
                                  << "x" << unsigned(rfReplaceAll) << "Ab x";
    QTest::newRow("ignore case") << "Ab ab"
                                 << "ab"
                                 << "x" << unsigned(rfReplaceAll | rfIgnoreCase) << "x x";
    QTest::newRow("by empty text") << "a b c"
                                   << " "
                                   << "" << unsigned(rfReplaceAll) << "abc";
    // QString::replace with an empty search text would insert the new text around each character
    // and give "xaxbxcx"; ReplaceText has to leave "abc" alone.
    QTest::newRow("empty old text replaces nothing") << "abc"
                                                     << ""
                                                     << "x" << unsigned(rfReplaceAll) << "abc";
}

void TestWorkingText::replaceText()
{
    QFETCH(QString, text);
    QFETCH(QString, oldText);
    QFETCH(QString, newText);
    QFETCH(unsigned, flags);
    QFETCH(QString, expected);
    const WorkingTextPtr s = WorkingText::create(text);
    // Both modes run on the same object, so the keeping call must come last; it overwrites the
    // input that the second comparison relies on.
    QCOMPARE(s->ReplaceText(oldText, newText, false, flags), expected);
    QCOMPARE(s->GetText(), text);
    s->ReplaceText(oldText, newText, true, flags);
    QCOMPARE(s->GetText(), expected);
}

void TestWorkingText::findText_data()
{
    // Positions count from 1 and 0 means not found. In "abcabc" the text "bc" starts at 2 and at
    // 5, the two hits expected below.
    QTest::addColumn<QString>("sub");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("expected");
    // Working text: "abcabc"
    QTest::newRow("from the start") << "bc" << 0 << 2;
    QTest::newRow("negative offset means the start") << "bc" << -5 << 2;
    // A match that begins exactly at the offset counts, so offset 2 still finds position 2, while
    // offset 3 in the next row moves on to 5.
    QTest::newRow("offset is 1-based and inclusive") << "bc" << 2 << 2;
    QTest::newRow("offset past the first") << "bc" << 3 << 5;
    QTest::newRow("absent") << "x" << 0 << 0;
    QTest::newRow("offset past the end") << "a" << 9 << 0;
    // QString::indexOf finds an empty text at index 0, which would become position 1 after
    // conversion; the expected answer is 0, not found.
    QTest::newRow("empty sub") << "" << 0 << 0;
}

void TestWorkingText::findText()
{
    QFETCH(QString, sub);
    QFETCH(int, offset);
    QFETCH(int, expected);
    QCOMPARE(WorkingText::create(QStringLiteral("abcabc"))->FindText(sub, offset), expected);
}

void TestWorkingText::fileNameOf_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("backslash") << "C:\\Program Files\\app\\run.exe"
                               << "run.exe";
    // The drive colon also ends the folder part, though there is no backslash after it.
    QTest::newRow("drive only") << "C:run.exe"
                                << "run.exe";
    QTest::newRow("slash") << "/usr/sbin/pppd"
                           << "pppd";
    QTest::newRow("no separator") << "name.txt"
                                  << "name.txt";
    // Nothing follows the last separator, so the result is empty and not "dir".
    QTest::newRow("trailing separator") << "dir\\"
                                        << "";
}

void TestWorkingText::fileNameOf()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(WorkingText::create(text)->FileNameOf(), expected);
}

void TestWorkingText::fileExistsAt()
{
    const WorkingTextPtr s = WorkingText::create(m_dir + QStringLiteral("/prog.exe"));
    // An empty argument means the working text itself is the path to test, here the prog.exe made
    // by initTestCase.
    QVERIFY(s->FileExistsAt(QString()));
    QVERIFY(s->FileExistsAt(m_dir + QStringLiteral("/my dir/prog.exe")));
    // A folder that exists is still not a file, so the answer is false.
    QVERIFY(!s->FileExistsAt(m_dir));
    QVERIFY(!s->FileExistsAt(m_dir + QStringLiteral("/missing.exe")));
}

void TestWorkingText::expandEnv_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("known name") << "%LUMVEX_T_A%\\bin"
                                << "alpha\\bin";
    QTest::newRow("two references") << "%LUMVEX_T_A%%LUMVEX_T_A%"
                                    << "alphaalpha";
    // Environment names are case-sensitive on Unix-like systems, so a plain lookup of the
    // lower-case name would find nothing there.
    QTest::newRow("name in another case") << "%lumvex_t_a%"
                                          << "alpha";
    QTest::newRow("unknown name stays as written") << "x%LUMVEX_T_NONE%y"
                                                   << "x%LUMVEX_T_NONE%y";
    // The unknown reference has to be skipped together with its closing percent sign. If scanning
    // resumed inside it, the two adjacent signs would pair up and the known name after them would
    // stay unexpanded.
    QTest::newRow("unknown name then known") << "%LUMVEX_T_NONE%%LUMVEX_T_A%"
                                             << "%LUMVEX_T_NONE%alpha";
    QTest::newRow("double percent stays") << "100%%"
                                          << "100%%";
    QTest::newRow("unfinished reference stays") << "a%LUMVEX_T_A"
                                                << "a%LUMVEX_T_A";
    // Spaces come both from the text around the reference and from the variable's value; trimming
    // the finished result removes both.
    QTest::newRow("result is trimmed") << "  %LUMVEX_T_SPACED%  "
                                       << "padded";
    QTest::newRow("1023 characters fit")
        << QString(1023, QLatin1Char('x')) << QString(1023, QLatin1Char('x'));
    // The length counts before trimming: one space plus 1023 characters makes 1024, one too many,
    // even though the trimmed text would fit. The leading space in the expected value shows that
    // trimming is skipped as well.
    QTest::newRow("too long for the buffer: unchanged, untrimmed")
        << QLatin1Char(' ') + QString(1023, QLatin1Char('x'))
        << QLatin1Char(' ') + QString(1023, QLatin1Char('x'));
    // Here the input is short but its expansion is 2001 characters, so the text comes back as
    // written, leading space included.
    QTest::newRow("expansion too long: unchanged") << " %LUMVEX_T_LONG%"
                                                   << " %LUMVEX_T_LONG%";
}

void TestWorkingText::expandEnv()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const WorkingTextPtr s = WorkingText::create(text);
    QCOMPARE(s->ExpandEnv(false), expected);
    QCOMPARE(s->GetText(), text);
    s->ExpandEnv(true);
    QCOMPARE(s->GetText(), expected);
}

void TestWorkingText::resolveExecutable_data()
{
    QTest::addColumn<QString>("commandLine"); // "<dir>" stands for the test folder
    QTest::addColumn<QString>("expected");
    // A launcher line gives just the lower-cased program name with one trailing space, which is
    // part of the expected value; the library and its entry point are dropped.
    QTest::newRow("launcher prefix") << "  RunDll32.exe shell32.dll,Control_RunDLL"
                                     << "rundll32.exe ";
    QTest::newRow("the line names a file") << "  <dir>/prog.exe  "
                                           << "<dir>/prog.exe";
    QTest::newRow("after expansion") << "%LUMVEX_T_DIR%/prog.exe"
                                     << "<dir>/prog.exe";
    QTest::newRow("quoted path with a space, arguments")
        << "\"%LUMVEX_T_DIR%/my dir/prog.exe\" -k netsvcs"
        << "<dir>/my dir/prog.exe";
    QTest::newRow("first word") << "<dir>/prog.exe -k netsvcs"
                                << "<dir>/prog.exe";
    // The file's name has a capital, so on a case-sensitive file system the path must be tried in
    // its original case; the result keeps that case too.
    QTest::newRow("original case, quotes removed") << "\"<dir>/Upper.exe\" -a"
                                                   << "<dir>/Upper.exe";
    // With no file to find, the cut comes at the first space after the first dot, the one before
    // "-k". The space in "no such" stands before the dot and does not count. This needs a test
    // folder whose own path has no dot.
    QTest::newRow("no file: cut after the first word after the first dot")
        << "<dir>/no such/svchost.exe -k netsvcs"
        << "<dir>/no such/svchost.exe";
}

void TestWorkingText::resolveExecutable()
{
    QFETCH(QString, commandLine);
    QFETCH(QString, expected);
    // The placeholder is replaced in input and expectation alike. Rows that use %LUMVEX_T_DIR%
    // instead reach the same folder through expansion.
    commandLine.replace(QStringLiteral("<dir>"), m_dir);
    expected.replace(QStringLiteral("<dir>"), m_dir);
    const WorkingTextPtr s = WorkingText::create(commandLine);
    QCOMPARE(s->ResolveExecutable(false), expected);
    QCOMPARE(s->GetText(), commandLine);
}

void TestWorkingText::resolveExecutableKeep()
{
    const WorkingTextPtr s = WorkingText::create(m_dir + QStringLiteral("/prog.exe -k x"));
    QCOMPARE(s->ResolveExecutable(true), m_dir + QStringLiteral("/prog.exe"));
    QCOMPARE(s->GetText(), m_dir + QStringLiteral("/prog.exe"));

    // A launcher keeps the trimmed, lower-cased line as the working text.
    s->SetText(QStringLiteral(" RUNDLL32.EXE a.dll "));
    QCOMPARE(s->ResolveExecutable(true), QStringLiteral("rundll32.exe "));
    QCOMPARE(s->GetText(), QStringLiteral("rundll32.exe a.dll"));
}

void TestWorkingText::fetchUrl()
{
    HttpFixture server;
    server.setReply(QStringLiteral("/page.htm"), HttpFixture::answer("body text"));

    const PageTextPtr s = PageText::create(QStringLiteral("before"));
    QCOMPARE(s->FetchUrl(server.url(QStringLiteral("/page.htm")), false),
             QStringLiteral("body text"));
    QCOMPARE(s->GetText(), QStringLiteral("before"));
    s->FetchUrl(server.url(QStringLiteral("/page.htm")), true);
    QCOMPARE(s->GetText(), QStringLiteral("body text"));

    // A failed fetch with keep set replaces the "body text" stored just before with an empty text,
    // so callers cannot count on the old text surviving an error.
    QCOMPARE(
        s->FetchUrl(QStringLiteral("http://") + HttpFixture::unusedHost() + QLatin1Char('/'), true),
        QString());
    QCOMPARE(s->GetText(), QString());
}

QTEST_GUILESS_MAIN(TestWorkingText)
#include "test_workingtext.moc"
