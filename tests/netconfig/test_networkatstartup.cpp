#include "app/application.h"
#include "common/language.h"
#include "platform/sim/simdataprotection.h"
#include "platform/sim/simicmpecho.h"
#include "platform/sim/simregistry.h"
#include "presenterrecorder.h"
#include "simmachine.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

using namespace lumvex;
using namespace lumvex::test;

// The program's start: a journal left by a run that died is played back before the login
// window opens, and the user is told.
class TestNetworkAtStartup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void leftOverJournalIsPlayedBackBeforeTheLogin();
};

void TestNetworkAtStartup::leftOverJournalIsPlayedBackBeforeTheLogin()
{
    // A run that locked the machine and died.
    SimMachine before;
    const QStringList unlocked = before.table();
    before.startUp();
    before.nc.ApplyLocalLock(QStringLiteral("2"), QStringLiteral("vpn.example"));
    QVERIFY(before.table() != unlocked);

    auto network = std::make_shared<platform::SimNetwork>(before.net);
    auto store = std::make_unique<platform::MemoryJournalStore>();
    store->bytes = before.store.bytes;
    platform::MemoryJournalStore* storeSeen = store.get();
    PlatformServices services;
    services.registry = std::make_unique<platform::SimRegistry>();
    services.dataProtection = std::make_unique<platform::SimDataProtection>();
    services.icmpEcho = std::make_unique<platform::SimIcmpEcho>();
    services.machineFacts = std::make_unique<platform::SimMachineFacts>(*network, *network);
    services.routes = network;
    services.adapters = network;
    services.dns = std::make_unique<platform::SimDnsConfig>(before.dns);
    services.journalStore = std::move(store);

    auto presenter = std::make_unique<PresenterRecorder>();
    PresenterRecorder* boxes = presenter.get();
    int boxesBeforeLogin = -1;
    // The login window is modal: note what was shown by then, and close it.
    QTimer::singleShot(0, [&] {
        boxesBeforeLogin = int(boxes->boxes.size());
        if (QWidget* login = QApplication::activeModalWidget())
            login->close();
    });
    Application app(std::move(services), Hosts(), ClientUrls(), std::move(presenter));
    QVERIFY(!app.start());

    QCOMPARE(DescribeRows(*network->readRows()), unlocked);
    QVERIFY(!storeSeen->bytes);
    QCOMPARE(boxesBeforeLogin, 1);
    PlaybackReport restored;
    restored.status = PlaybackReport::Status::Restored;
    QCOMPARE(boxes->boxes.first().text, DescribePlayback(restored, kSimplifiedChinese));
}

QTEST_MAIN(TestNetworkAtStartup)
#include "test_networkatstartup.moc"
