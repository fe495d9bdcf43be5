// The autostart entry: where it goes, what it starts, and entries the desktop switched off.
#include "platform/linux/xdgautostart.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace lumvex;
using platform::linux_impl::XdgAutostart;

namespace {

QString ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestXdgAutostart : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void folder_data();
    void folder();
    void writesAndRemovesTheEntry();
    void execLine_data();
    void execLine();
    void switchedOffByTheDesktop_data();
    void switchedOffByTheDesktop();
    void unwritableFolder();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestXdgAutostart::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    qputenv("HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("home"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("config"))));
}

void TestXdgAutostart::folder_data()
{
    QTest::addColumn<QByteArray>("configHome");
    QTest::addColumn<QString>("expected"); // below the temporary folder
    QTest::newRow("XDG_CONFIG_HOME") << QByteArray("config") << "config/autostart/lumvex.desktop";
    QTest::newRow("unset") << QByteArray() << "home/.config/autostart/lumvex.desktop";
    // The XDG base directory rules ignore a relative path.
    QTest::newRow("relative") << QByteArray("relative/config")
                              << "home/.config/autostart/lumvex.desktop";
}

void TestXdgAutostart::folder()
{
    QFETCH(QByteArray, configHome);
    QFETCH(QString, expected);
    if (configHome.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else if (configHome.startsWith("relative"))
        qputenv("XDG_CONFIG_HOME", configHome);
    XdgAutostart entry(QStringLiteral("/usr/bin/lumvex"), QStringLiteral("lumvex"),
                       QStringLiteral("Lumvex"));
    QCOMPARE(entry.entryPath(), m_dir->filePath(expected));
    QString error;
    QVERIFY2(entry.setEnabled(true, &error), qPrintable(error));
    QVERIFY(QFile::exists(m_dir->filePath(expected)));
}

void TestXdgAutostart::writesAndRemovesTheEntry()
{
    XdgAutostart entry(QStringLiteral("/usr/bin/lumvex"), QStringLiteral("lumvex"),
                       QStringLiteral("Lumvex"));
    QVERIFY(!entry.enabled());
    QString error;
    QVERIFY(entry.setEnabled(false, &error)); // nothing to remove
    QVERIFY(entry.setEnabled(true, &error));
    QVERIFY(entry.enabled());
    const QString text = ReadAll(entry.entryPath());
    for (const char* line : {"[Desktop Entry]\n", "Type=Application\n", "Name=Lumvex\n",
                             "Exec=/usr/bin/lumvex --minimized\n", "Terminal=false\n"})
        QVERIFY2(text.contains(QLatin1String(line)), qPrintable(text));
    QVERIFY(entry.setEnabled(true, &error)); // again: the same entry
    QCOMPARE(ReadAll(entry.entryPath()), text);
    QVERIFY(entry.setEnabled(false, &error));
    QVERIFY(!entry.enabled());
    QVERIFY(!QFile::exists(entry.entryPath()));
}

void TestXdgAutostart::execLine_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain") << "/opt/lumvex/bin/lumvex"
                           << "Exec=/opt/lumvex/bin/lumvex --minimized";
    QTest::newRow("space") << "/home/a b/lumvex"
                           << "Exec=\"/home/a b/lumvex\" --minimized";
    // Inside quotes " ` $ \ take a backslash, which the file format doubles; % doubles.
    QTest::newRow("reserved") << "/x/$a\"b%c"
                              << "Exec=\"/x/\\\\$a\\\\\"b%%c\" --minimized";
}

void TestXdgAutostart::execLine()
{
    QFETCH(QString, program);
    QFETCH(QString, exec);
    XdgAutostart entry(program, QStringLiteral("lumvex"), QStringLiteral("Lumvex"));
    QString error;
    QVERIFY(entry.setEnabled(true, &error));
    const QString text = ReadAll(entry.entryPath());
    QVERIFY2(text.contains(exec + QLatin1Char('\n')), qPrintable(text));
}

void TestXdgAutostart::switchedOffByTheDesktop_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("Hidden") << "Hidden=true" << false;
    QTest::newRow("GNOME's switch") << "X-GNOME-Autostart-enabled=false" << false;
    QTest::newRow("Hidden=false") << "Hidden=false" << true;
}

void TestXdgAutostart::switchedOffByTheDesktop()
{
    QFETCH(QString, line);
    QFETCH(bool, enabled);
    XdgAutostart entry(QStringLiteral("/usr/bin/lumvex"), QStringLiteral("lumvex"),
                       QStringLiteral("Lumvex"));
    QVERIFY(QDir().mkpath(QFileInfo(entry.entryPath()).path()));
    QFile file(entry.entryPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nExec=lumvex\n" + line.toUtf8() + "\n");
    file.close();
    QCOMPARE(entry.enabled(), enabled);
}

void TestXdgAutostart::unwritableFolder()
{
    // The autostart folder's place is taken by a file.
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("config"))));
    QFile blocker(m_dir->filePath(QStringLiteral("config/autostart")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    XdgAutostart entry(QStringLiteral("/usr/bin/lumvex"), QStringLiteral("lumvex"),
                       QStringLiteral("Lumvex"));
    QString error;
    QVERIFY(!entry.setEnabled(true, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!entry.enabled());
}

QTEST_GUILESS_MAIN(TestXdgAutostart)
#include "test_xdgautostart.moc"
