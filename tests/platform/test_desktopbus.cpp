// The desktop services on the session bus against stand-ins on a private bus: balloons as
// notifications (and what happens when no service takes them), the tray watch, and the
// IP-change key through the portal's GlobalShortcuts.
#include "platform/linux/portalglobalhotkey.h"
#include "platform/linux/sessionbusdesktop.h"
#include "sessionbus.h"
#include "skip.h"

#include <QSignalSpy>
#include <QTest>

using namespace lumvex;
using namespace lumvex::platform::linux_impl;
using test::SessionBus;

class TestDesktopBus : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void notificationsReachTheService();
    void notificationsWithoutService();
    void trayWatchSeesTheWatcherCome();
    void portalAbsent();
    void portalBindsAndReportsTheKey();
    void portalDropsItsSessionWithTheLastKey();
    void portalKeepsWhatAnEarlierRunBound_data();
    void portalKeepsWhatAnEarlierRunBound();

private:
    std::unique_ptr<SessionBus> m_bus;
    std::unique_ptr<QDBusConnection> m_client;
};

void TestDesktopBus::initTestCase()
{
    m_bus = std::make_unique<SessionBus>();
    QString why;
    if (!m_bus->start(&why))
        test::skipTest(QStringLiteral("no private session bus: ") + why);
    // The connection is registered with Qt under the name "client", which cleanupTestCase() needs
    // to close it.
    m_client = std::make_unique<QDBusConnection>(m_bus->connect(QStringLiteral("client")));
    QVERIFY(m_client->isConnected());
}

void TestDesktopBus::cleanupTestCase()
{
    // Dropping the object does not close a named connection: Qt keeps it until
    // disconnectFromBus(). Both come before the bus itself goes away.
    m_client.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    m_bus.reset();
}

void TestDesktopBus::notificationsReachTheService()
{
    m_bus->bringUp(SessionBus::Service::Notifications);
    FreedesktopNotifications notifications(*m_client, QStringLiteral("Lumvex"));
    int unanswered = 0;
    // The callback is the fallback for a balloon that no service takes; here it must not run.
    notifications.notify(QStringLiteral("Lumvex v8.1"), QStringLiteral("已连接 <b>&"), 5000,
                         [&unanswered] { ++unanswered; });
    QTRY_COMPARE(m_bus->notifications().size(), 1);
    SessionBus::Notification first = m_bus->notifications().at(0);
    QCOMPARE(first.application, QStringLiteral("Lumvex"));
    QCOMPARE(first.title, QStringLiteral("Lumvex v8.1"));
    // Bodies are markup for most services: the text shows as it was given.
    QCOMPARE(first.body, QStringLiteral("已连接 &lt;b&gt;&amp;"));
    QCOMPARE(first.timeoutMs, 5000);
    QCOMPARE(first.replaces, 0u);

    // The next balloon takes the place of the last one, as a tray balloon does.
    QTest::qWait(50); // the first answer (its identifier) comes back
    notifications.notify(QStringLiteral("Lumvex v8.1"), QStringLiteral("未连接"), 5000,
                         [&unanswered] { ++unanswered; });
    QTRY_COMPARE(m_bus->notifications().size(), 2);
    QVERIFY(m_bus->notifications().at(1).replaces != 0);
    // Gives a late fallback time to run before the count is checked for both balloons.
    QTest::qWait(100);
    QCOMPARE(unanswered, 0);
    m_bus->takeDown(SessionBus::Service::Notifications);
}

void TestDesktopBus::notificationsWithoutService()
{
    FreedesktopNotifications notifications(*m_client, QStringLiteral("Lumvex"));
    int unanswered = 0;
    notifications.notify(QStringLiteral("t"), QStringLiteral("x"), 5000,
                         [&unanswered] { ++unanswered; });
    QTRY_COMPARE(unanswered, 1);

    // No bus at all: the same, later rather than inside notify().
    FreedesktopNotifications offBus(QDBusConnection(QStringLiteral("none")), QStringLiteral("L"));
    int offBusUnanswered = 0;
    offBus.notify(QStringLiteral("t"), QStringLiteral("x"), 5000,
                  [&offBusUnanswered] { ++offBusUnanswered; });
    // The event loop has not run since notify() returned, so a count of 1 here would mean the
    // callback was called from inside it.
    QCOMPARE(offBusUnanswered, 0);
    QTRY_COMPARE(offBusUnanswered, 1);
}

void TestDesktopBus::trayWatchSeesTheWatcherCome()
{
    StatusNotifierWatch watch(*m_client, QString());
    QSignalSpy appeared(&watch, &platform::TrayHostWatch::appeared);
    QVERIFY(!watch.present());
    m_bus->bringUp(SessionBus::Service::Watcher);
    QTRY_COMPARE(appeared.size(), 1);
    QVERIFY(watch.present());
    // A panel that restarts brings its watcher again.
    m_bus->takeDown(SessionBus::Service::Watcher);
    // The loss has to be noticed before the watcher returns, so that its return counts as a second
    // appearance.
    QTRY_VERIFY(!watch.present());
    m_bus->bringUp(SessionBus::Service::Watcher);
    QTRY_COMPARE(appeared.size(), 2);
    m_bus->takeDown(SessionBus::Service::Watcher);
}

void TestDesktopBus::portalAbsent()
{
    PortalGlobalHotkey keys(*m_client);
    QVERIFY(!keys.available());
    // An identifier can be had without a portal; it is registerKey() that reports the lack of one.
    const int id = keys.addAtom(QStringLiteral("MyHotKey"));
    QCOMPARE(keys.registerKey(id, platform::kKeyF8), platform::GlobalHotkey::Result::Unavailable);
    QVERIFY(m_bus->portalCalls().isEmpty());
}

void TestDesktopBus::portalBindsAndReportsTheKey()
{
    m_bus->bringUp(SessionBus::Service::Portal);
    PortalGlobalHotkey keys(*m_client);
    QVERIFY(keys.available());
    QSignalSpy pressed(&keys, &platform::GlobalHotkey::hotKeyPressed);
    const int id = keys.addAtom(QStringLiteral("MyHotKey"));
    // A key code that cannot be registered is refused at once, and the same identifier can still
    // be used for a good key afterwards.
    QCOMPARE(keys.registerKey(id, 0x1234), platform::GlobalHotkey::Result::Failed);
    QCOMPARE(keys.registerKey(id, platform::kKeyF8), platform::GlobalHotkey::Result::Registered);
    // addAtom() was called once and gave id, so id + 1 belongs to no atom.
    QCOMPARE(keys.registerKey(id + 1, platform::kKeyF8), platform::GlobalHotkey::Result::Failed);

    // Registered is returned before the portal has answered; the session and the bind follow
    // through the event loop.
    QTRY_COMPARE(m_bus->boundShortcuts().size(), 1);
    // The exact list also shows that the two refused registrations sent nothing to the portal.
    QCOMPARE(m_bus->portalCalls(),
             (QStringList{QStringLiteral("CreateSession"), QStringLiteral("ListShortcuts"),
                          QStringLiteral("BindShortcuts")}));
    const SessionBus::BoundShortcut bound = m_bus->boundShortcuts().at(0);
    QCOMPARE(bound.session, m_bus->lastSession());
    QCOMPARE(bound.preferredTrigger, QStringLiteral("F8"));
    QCOMPARE(keys.sessionHandle(), m_bus->lastSession());

    // The desktop's press of the shortcut; another session's or shortcut's is not ours.
    m_bus->activate(QStringLiteral("/org/freedesktop/portal/desktop/session/x/other"), bound.id);
    m_bus->activate(bound.session, QStringLiteral("something-else"));
    m_bus->activate(bound.session, bound.id);
    // The two foreign activations went out first, so had either been let through, the count would
    // pass 1 now or during the wait below.
    QTRY_COMPARE(pressed.size(), 1);
    QCOMPARE(pressed.at(0).at(0).toInt(), id);
    QTest::qWait(50);
    QCOMPARE(pressed.size(), 1);
    m_bus->takeDown(SessionBus::Service::Portal);
}

void TestDesktopBus::portalDropsItsSessionWithTheLastKey()
{
    m_bus->bringUp(SessionBus::Service::Portal);
    const qsizetype callsBefore = m_bus->portalCalls().size();
    PortalGlobalHotkey keys(*m_client);
    QSignalSpy pressed(&keys, &platform::GlobalHotkey::hotKeyPressed);
    const int id = keys.addAtom(QStringLiteral("MyHotKey"));
    QCOMPARE(keys.registerKey(id, platform::kKeyF6), platform::GlobalHotkey::Result::Registered);
    // The handle arrives with the portal's answer. Unregistering before that would leave no open
    // session whose closing could be tested.
    QTRY_VERIFY(!keys.sessionHandle().isEmpty());
    const QString session = keys.sessionHandle();
    QVERIFY(keys.unregisterKey(id));
    // The key is already gone, so a second removal reports false.
    QVERIFY(!keys.unregisterKey(id));
    // The session was created after callsBefore was taken, so the slice has an entry for last() to
    // read.
    QTRY_COMPARE(m_bus->portalCalls().mid(callsBefore).last(), QStringLiteral("Close"));
    // This is the shortcut's own identifier on its own session, the press that would have counted
    // before the close.
    m_bus->activate(session, QStringLiteral("change-ip-F6"));
    QTest::qWait(100);
    QCOMPARE(pressed.size(), 0);
    m_bus->takeDown(SessionBus::Service::Portal);
}

// A later run with the same key: the desktop that still lists the shortcut for the session
// is not asked to bind it again (Plasma would ask the user each time); one without
// ListShortcuts, or that lists another key, gets the bind.
void TestDesktopBus::portalKeepsWhatAnEarlierRunBound_data()
{
    QTest::addColumn<bool>("lists");
    QTest::addColumn<quint32>("earlierKey");
    QTest::addColumn<quint32>("laterKey");
    QTest::addColumn<bool>("bindsAgain");
    QTest::newRow("listed") << true << platform::kKeyF11 << platform::kKeyF11 << false;
    QTest::newRow("another key") << true << platform::kKeyF12 << platform::kKeyHome << true;
    QTest::newRow("no ListShortcuts") << false << platform::kKeyEnd << platform::kKeyEnd << true;
}

void TestDesktopBus::portalKeepsWhatAnEarlierRunBound()
{
    QFETCH(bool, lists);
    QFETCH(quint32, earlierKey);
    QFETCH(quint32, laterKey);
    QFETCH(bool, bindsAgain);
    m_bus->bringUp(SessionBus::Service::Portal);
    // This setting stays on the shared bus, so the end of the test puts it back to true.
    m_bus->setPortalLists(lists);
    const qsizetype callsAtStart = m_bus->portalCalls().size();
    {
        // The block is the earlier run: leaving it destroys the object, which closes its session.
        // The wait for BindShortcuts keeps it alive until the desktop has a shortcut to remember.
        PortalGlobalHotkey earlier(*m_client);
        QCOMPARE(earlier.registerKey(earlier.addAtom(QStringLiteral("MyHotKey")), earlierKey),
                 platform::GlobalHotkey::Result::Registered);
        QTRY_VERIFY(
            m_bus->portalCalls().mid(callsAtStart).contains(QStringLiteral("BindShortcuts")));
    }
    // Close must be in the log before callsBefore is taken, or it would turn up among the later
    // run's calls.
    QTRY_VERIFY(m_bus->portalCalls().mid(callsAtStart).endsWith(QStringLiteral("Close")));
    const qsizetype callsBefore = m_bus->portalCalls().size();

    PortalGlobalHotkey later(*m_client);
    QSignalSpy pressed(&later, &platform::GlobalHotkey::hotKeyPressed);
    const int id = later.addAtom(QStringLiteral("MyHotKey"));
    QCOMPARE(later.registerKey(id, laterKey), platform::GlobalHotkey::Result::Registered);
    // For example, "listed" expects CreateSession and ListShortcuts, "another key" all three
    // calls, and "no ListShortcuts" CreateSession and BindShortcuts.
    QStringList expected{QStringLiteral("CreateSession")};
    if (lists)
        expected << QStringLiteral("ListShortcuts");
    if (bindsAgain)
        expected << QStringLiteral("BindShortcuts");
    QTRY_COMPARE(m_bus->portalCalls().mid(callsBefore), expected);
    QTest::qWait(100);
    // The first comparison passes as soon as the list matches. In the "listed" row that is also
    // the state just before an unwanted BindShortcuts, so the list is compared again after a
    // pause.
    QCOMPARE(m_bus->portalCalls().mid(callsBefore), expected);

    // Bound now or before, the desktop's press reaches the program.
    m_bus->activate(later.sessionHandle(),
                    QStringLiteral("change-ip-") + PortalGlobalHotkey::TriggerName(laterKey));
    QTRY_COMPARE(pressed.size(), 1);
    QCOMPARE(pressed.at(0).at(0).toInt(), id);
    m_bus->setPortalLists(true);
    m_bus->takeDown(SessionBus::Service::Portal);
}

QTEST_GUILESS_MAIN(TestDesktopBus)
#include "test_desktopbus.moc"
