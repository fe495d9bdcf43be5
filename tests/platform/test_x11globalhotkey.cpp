/*
 * Checks global hotkeys end to end on a private X server: xdotool types keys there,
 * X11GlobalHotkey receives the registered ones, and IpChangeHotkey passes them on as its pressed
 * signal, which a QSignalSpy counts. The server is started once and shared, and DISPLAY decides
 * which server a new X11GlobalHotkey talks to, so tests set it before creating one.
 */
#include "app/iphotkey.h"
#include "platform/linux/x11globalhotkey.h"
#include "skip.h"
#include "xvfbserver.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace lumvex;
using platform::GlobalHotkey;
using platform::linux_impl::X11GlobalHotkey;

// Real key presses, typed into a private X server with xdotool, reach the hotkey.
class TestX11GlobalHotkey : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void noDisplayIsUnavailable();
    void pressReachesTheSignal();
    void lockKeysDoNotMatter_data();
    void lockKeysDoNotMatter();
    void earlierKeyStaysAndRemoveReleasesAll();
    void keyHeldByAnotherClientFails();

private:
    // Sends the names to a single xdotool call, which presses and releases them one after another,
    // not as a chord.
    bool type(const QStringList& keys);
    test::XvfbServer m_server;
};

void TestX11GlobalHotkey::initTestCase()
{
    // Skips when the tool or the server is missing, so a machine without them does not report
    // failures in the hotkey code.
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        test::skipTest(QStringLiteral("xdotool is not installed (scripts/setup installs it)"));
    if (!m_server.start())
        test::skipTest(QStringLiteral("no private X server: %1").arg(m_server.error()));
}

bool TestX11GlobalHotkey::type(const QStringList& keys)
{
    return m_server.run(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys);
}

void TestX11GlobalHotkey::noDisplayIsUnavailable()
{
    qunsetenv("DISPLAY");
    X11GlobalHotkey keys;
    IpChangeHotkey hotkey(keys);
    QCOMPARE(hotkey.registerKey(platform::kKeyF7), GlobalHotkey::Result::Unavailable);
    // Nothing was registered, so remove must also cope with having no key to release.
    hotkey.remove();

    qputenv("DISPLAY", "127.0.0.1:1"); // nothing listens there
    X11GlobalHotkey unreachable;
    QCOMPARE(unreachable.registerKey(1, platform::kKeyF7), GlobalHotkey::Result::Unavailable);
}

void TestX11GlobalHotkey::pressReachesTheSignal()
{
    // The environment belongs to the whole process, and the preceding test leaves DISPLAY pointing
    // at an address where nothing answers.
    qputenv("DISPLAY", m_server.display().toLocal8Bit());
    X11GlobalHotkey keys;
    IpChangeHotkey hotkey(keys);
    QSignalSpy down(&hotkey, &IpChangeHotkey::pressed);

    QCOMPARE(hotkey.registerKey(*HotkeyKeyCode(QStringLiteral("F7"))),
             GlobalHotkey::Result::Registered);
    QVERIFY(type({QStringLiteral("F7")}));
    QTRY_COMPARE(down.count(), 1);

    // The unregistered keys go first. If either of them raised the signal, the count would pass 2
    // once F7 follows.
    QVERIFY(type({QStringLiteral("F8"), QStringLiteral("a")})); // not registered
    QVERIFY(type({QStringLiteral("F7")}));
    QTRY_COMPARE(down.count(), 2);
    // That no other press arrives is what is tested: the wait gives a stray one its time.
    QTest::qWait(200);
    QCOMPARE(down.count(), 2);
}

void TestX11GlobalHotkey::lockKeysDoNotMatter_data()
{
    QTest::addColumn<QStringList>("locks");
    // An X key grab matches an exact set of modifiers, and Num Lock and Caps Lock count as
    // modifiers. A grab for the bare key alone would miss presses with a lock on, and both locks
    // together are one more combination to cover.
    QTest::newRow("Num Lock") << QStringList{QStringLiteral("Num_Lock")};
    QTest::newRow("Caps Lock") << QStringList{QStringLiteral("Caps_Lock")};
    QTest::newRow("both") << QStringList{QStringLiteral("Num_Lock"), QStringLiteral("Caps_Lock")};
}

void TestX11GlobalHotkey::lockKeysDoNotMatter()
{
    QFETCH(QStringList, locks);
    qputenv("DISPLAY", m_server.display().toLocal8Bit());
    X11GlobalHotkey keys;
    IpChangeHotkey hotkey(keys);
    QSignalSpy down(&hotkey, &IpChangeHotkey::pressed);
    // The application spells the key HOME, while xdotool needs the X name Home.
    QCOMPARE(hotkey.registerKey(*HotkeyKeyCode(QStringLiteral("HOME"))),
             GlobalHotkey::Result::Registered);

    // Lock state lives in the shared X server, not in this test's objects, so it would carry over
    // into later rows and tests.
    QVERIFY(type(locks)); // switch the locks on
    QVERIFY(type({QStringLiteral("Home")}));
    QTRY_COMPARE(down.count(), 1);
    QVERIFY(type(locks)); // and off again for the next case
}

void TestX11GlobalHotkey::earlierKeyStaysAndRemoveReleasesAll()
{
    qputenv("DISPLAY", m_server.display().toLocal8Bit());
    X11GlobalHotkey keys;
    IpChangeHotkey hotkey(keys);
    QSignalSpy down(&hotkey, &IpChangeHotkey::pressed);

    hotkey.registerKey(*HotkeyKeyCode(QStringLiteral("F6")));
    // Registering a second key adds to the first instead of replacing it, so both presses count
    // until remove releases the two together.
    hotkey.registerKey(*HotkeyKeyCode(QStringLiteral("END")));
    QVERIFY(type({QStringLiteral("F6")}));
    QVERIFY(type({QStringLiteral("End")}));
    QTRY_COMPARE(down.count(), 2);

    hotkey.remove();
    QVERIFY(type({QStringLiteral("F6"), QStringLiteral("End")}));
    // That the released keys bring nothing is what is tested; the wait gives a press its time.
    QTest::qWait(300);
    QCOMPARE(down.count(), 2);
}

void TestX11GlobalHotkey::keyHeldByAnotherClientFails()
{
    qputenv("DISPLAY", m_server.display().toLocal8Bit());
    X11GlobalHotkey first;
    QCOMPARE(first.registerKey(1, platform::kKeyF12), GlobalHotkey::Result::Registered);
    // X lets only one client hold a given key grab, so the second object is refused although its
    // id 1 is its own and does not clash with the first object's.
    X11GlobalHotkey second;
    QSignalSpy secondPressed(&second, &GlobalHotkey::hotKeyPressed);
    QCOMPARE(second.registerKey(1, platform::kKeyF12), GlobalHotkey::Result::Failed);
    // The failed attempt left nothing behind: once the first lets go the key is free.
    QVERIFY(first.unregisterKey(1));
    QCOMPARE(second.registerKey(1, platform::kKeyF12), GlobalHotkey::Result::Registered);
    QVERIFY(type({QStringLiteral("F12")}));
    // A press that arrives proves the retried grab really works, beyond what the returned result
    // says.
    QTRY_COMPARE(secondPressed.count(), 1);
}

QTEST_GUILESS_MAIN(TestX11GlobalHotkey)
#include "test_x11globalhotkey.moc"
