// libcurl opened at run time: a library that is missing or is not libcurl is refused with
// a reason rather than leaving functions unresolved, and the programs themselves do not
// load libcurl (or its dependencies) at start.
#include "backend/curllibrary.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

using namespace lumvex;

namespace {

constexpr int kLddTimeoutMs = 30000;
constexpr int kChildTimeoutMs = 10000;
// Ends spread over the time the library takes to load and initialise on this machine.
constexpr int kEnds = 120;
constexpr int kEndStepUs = 200;

} // namespace

class TestCurlLibrary : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void load_data();
    void load();
    void programsDoNotLinkCurl_data();
    void programsDoNotLinkCurl();
    void endingWhileTheLibraryLoads();
};

void TestCurlLibrary::load_data()
{
    QTest::addColumn<QByteArray>("library");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("reason");

    QTest::newRow("the system's libcurl") << QByteArray(kCurlLibrary) << true << "";
    QTest::newRow("missing library")
        << QByteArray("libcurl-absent.so.0") << false << "cannot load libcurl-absent.so.0";
    QTest::newRow("library without libcurl's functions")
        << QByteArray("libc.so.6") << false << "libc.so.6: it has no curl_global_init";
}

void TestCurlLibrary::load()
{
    QFETCH(QByteArray, library);
    QFETCH(bool, loaded);
    QFETCH(QString, reason);

    const CurlLoad load = LoadCurlApi(library.constData());
    QCOMPARE(load.api.has_value(), loaded);
    if (loaded) {
        const char* noError = load.api->easyStrerror(CURLE_OK);
        QVERIFY(noError && *noError);
    } else {
        QVERIFY2(load.error.contains(reason), qPrintable(load.error));
    }
}

void TestCurlLibrary::programsDoNotLinkCurl_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("lumvex") << "lumvex";
    QTest::newRow("lumvex-demo") << "lumvex-demo";
}

void TestCurlLibrary::programsDoNotLinkCurl()
{
    QFETCH(QString, program);
    const QString buildDir = qEnvironmentVariable("LUMVEX_TEST_BUILD_DIR");
    if (buildDir.isEmpty())
        QSKIP("LUMVEX_TEST_BUILD_DIR not set");

    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {buildDir + QStringLiteral("/bin/") + program});
    QVERIFY(ldd.waitForFinished(kLddTimeoutMs));
    QCOMPARE(ldd.exitCode(), 0);
    const QByteArray libraries = ldd.readAllStandardOutput();
    QVERIFY(libraries.contains("libQt6Core"));
    QVERIFY2(!libraries.contains("libcurl"), libraries.constData());
}

// The first request loads the library on a worker thread; a program that ends meanwhile
// (the user closes the login window at once, a test ends) must end cleanly.
void TestCurlLibrary::endingWhileTheLibraryLoads()
{
    const QString child =
        QCoreApplication::applicationDirPath() + QStringLiteral("/curl_exit_child");
    for (int i = 0; i < kEnds; ++i) {
        const int delayUs = i * kEndStepUs;
        QProcess p;
        p.start(child, {QString::number(delayUs)});
        QVERIFY2(p.waitForFinished(kChildTimeoutMs), qPrintable(child));
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0,
                 qPrintable(QStringLiteral("ending %1 us after the load began: %2 %3")
                                .arg(delayUs)
                                .arg(p.exitStatus() == QProcess::CrashExit ? "crashed" : "exit")
                                .arg(p.exitCode())));
    }
}

QTEST_GUILESS_MAIN(TestCurlLibrary)
#include "test_curllibrary.moc"
