/*
 * Runs the hotkey object against a simulated desktop, from a key's name to its code, its
 * registration and the signal a press sends. A test sets up SimGlobalHotkey first, passes it to
 * IpChangeHotkey, and then presses keys on the simulation and counts the `pressed` signals with a
 * spy. Registered keys add up under one identifier until remove() releases them together. The
 * simulation can also refuse keys, which shows how the object reports failure.
 */
#include "app/iphotkey.h"
#include "dialogs/mainoptions.h"
#include "platform/sim/simglobalhotkey.h"

#include <QSignalSpy>
#include <QTest>

using namespace lumvex;
using platform::GlobalHotkey;
using platform::sim::SimGlobalHotkey;

class TestIpChangeHotkey : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void keyCodeForName_data();
    void keyCodeForName();
    void newKeyKeepsTheEarlierOne();
    void sameKeyTwiceFiresOnce();
    void removeReleasesEveryKeyAndTheAtom();
    void unavailableDesktopGoesOn();
};

void TestIpChangeHotkey::keyCodeForName_data()
{
    QTest::addColumn<QString>("name");
    // A signed int, so that -1 can mark names without a code. The lookup itself returns an empty
    // optional for them.
    QTest::addColumn<int>("code"); // -1: nothing is registered

    // The codes are Windows virtual-key codes, in which the function keys are consecutive: F1 is
    // 0x70, so F6 is 0x70 + 5 = 0x75.
    QTest::newRow("F6") << "F6" << 0x75;
    QTest::newRow("F7") << "F7" << 0x76;
    QTest::newRow("F8") << "F8" << 0x77;
    QTest::newRow("F9") << "F9" << 0x78;
    QTest::newRow("F10") << "F10" << 0x79;
    QTest::newRow("F11") << "F11" << 0x7A;
    QTest::newRow("F12") << "F12" << 0x7B;
    QTest::newRow("HOME") << "HOME" << 0x24;
    QTest::newRow("END") << "END" << 0x23;
    // Names are matched exactly, so "f6" and "Home" find nothing although "F6" and "HOME" do.
    QTest::newRow("lower case is another name") << "f6" << -1;
    QTest::newRow("F5 is not offered") << "F5" << -1;
    QTest::newRow("Home spelled mixed") << "Home" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestIpChangeHotkey::keyCodeForName()
{
    QFETCH(QString, name);
    QFETCH(int, code);

    SimGlobalHotkey keys;
    IpChangeHotkey hotkey(keys);
    const std::optional<quint32> keyCode = HotkeyKeyCode(name);
    if (code < 0) {
        QCOMPARE(keyCode, std::nullopt);
        // Neither building the hotkey object nor looking up a name registers anything. Only
        // registerKey() does.
        QVERIFY(keys.registrations().isEmpty());
    } else {
        QCOMPARE(keyCode, std::optional<quint32>(quint32(code)));
        QCOMPARE(hotkey.registerKey(*keyCode), GlobalHotkey::Result::Registered);
        // The whole list is compared, so one call must leave exactly one registration, holding the
        // object's identifier and the code from the table.
        QCOMPARE(keys.registrations(),
                 QList<SimGlobalHotkey::Registration>({{hotkey.hotkeyId(), quint32(code)}}));
    }
}

// Changing the key while the program runs leaves the old key working too.
void TestIpChangeHotkey::newKeyKeepsTheEarlierOne()
{
    SimGlobalHotkey keys;
    IpChangeHotkey hotkey(keys);
    // A spy records signals only from its creation on, so it has to exist before the first press.
    QSignalSpy down(&hotkey, &IpChangeHotkey::pressed);

    QCOMPARE(hotkey.registerKey(platform::kKeyF6), GlobalHotkey::Result::Registered);
    const int firstId = hotkey.hotkeyId();
    QCOMPARE(hotkey.registerKey(platform::kKeyEnd), GlobalHotkey::Result::Registered);
    QCOMPARE(hotkey.hotkeyId(), firstId); // same atom, same identifier
    // Each of the two registrations holds its own reference to the shared atom, and remove() has
    // to give back as many.
    QCOMPARE(keys.atomReferences(firstId), 2);

    QVERIFY(keys.press(platform::kKeyF6));
    QVERIFY(keys.press(platform::kKeyEnd));
    // F7 was not registered, so this press is not taken and sends no signal. The count below is
    // therefore 2 for three presses.
    QVERIFY(!keys.press(platform::kKeyF7));
    QCOMPARE(down.count(), 2);
}

// Options are saved at every connect; registering the same key again must not make one
// press count twice (the second click would hit the rate limit).
void TestIpChangeHotkey::sameKeyTwiceFiresOnce()
{
    SimGlobalHotkey keys;
    IpChangeHotkey hotkey(keys);
    QSignalSpy down(&hotkey, &IpChangeHotkey::pressed);

    hotkey.registerKey(platform::kKeyF9);
    // The repeated call reports success like the first, but the list keeps a single entry.
    QCOMPARE(hotkey.registerKey(platform::kKeyF9), GlobalHotkey::Result::Registered);
    QCOMPARE(keys.registrations().size(), 1);
    keys.press(platform::kKeyF9);
    QCOMPARE(down.count(), 1);
}

void TestIpChangeHotkey::removeReleasesEveryKeyAndTheAtom()
{
    SimGlobalHotkey keys;
    IpChangeHotkey hotkey(keys);
    QSignalSpy down(&hotkey, &IpChangeHotkey::pressed);

    hotkey.remove(); // nothing registered yet: no error
    hotkey.registerKey(platform::kKeyF6);
    hotkey.remove();
    QVERIFY(keys.registrations().isEmpty());
    // The identifier can still be read after removal. Its reference count must be back at 0, or
    // the atom would leak.
    QCOMPARE(keys.atomReferences(hotkey.hotkeyId()), 0);
    QVERIFY(!keys.press(platform::kKeyF6));
    QCOMPARE(down.count(), 0);

    // Registered again after removal, the key works again.
    hotkey.registerKey(platform::kKeyF6);
    QVERIFY(keys.press(platform::kKeyF6));
    // The count is 1 because the press made while the key was removed sent no signal.
    QCOMPARE(down.count(), 1);
}

void TestIpChangeHotkey::unavailableDesktopGoesOn()
{
    SimGlobalHotkey keys;
    // Set before the hotkey object exists, so it meets an unavailable desktop from the start.
    keys.setAvailable(false);
    IpChangeHotkey hotkey(keys);
    QCOMPARE(hotkey.registerKey(platform::kKeyF6), GlobalHotkey::Result::Unavailable);
    // Removing after a refused registration must be harmless, since there is nothing to release.
    hotkey.remove();
    QVERIFY(keys.registrations().isEmpty());

    SimGlobalHotkey taken;
    taken.setTakenKeys({platform::kKeyF6});
    IpChangeHotkey other(taken);
    // A key held elsewhere gives Failed, which differs from Unavailable: only this key is refused,
    // and F7 on the same object still registers.
    QCOMPARE(other.registerKey(platform::kKeyF6), GlobalHotkey::Result::Failed);
    QCOMPARE(other.registerKey(platform::kKeyF7), GlobalHotkey::Result::Registered);
}

// No widget or window is used, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestIpChangeHotkey)
#include "test_iphotkey.moc"
