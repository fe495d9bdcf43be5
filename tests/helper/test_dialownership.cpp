// Which client owns which dial: a hung-up dial is forgotten, and a client keeps at most its
// latest two, so the service does not grow with every connection; another client's dials
// are never touched.
#include "helper/dialownership.h"

#include <QTest>

using lumvex::helper::DialOwnership;

class TestDialOwnership : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void aClientKeepsItsLatestDials();
};

void TestDialOwnership::aClientKeepsItsLatestDials()
{
    const QString window = QStringLiteral(":1.10");
    const QString other = QStringLiteral(":1.11");
    DialOwnership owners;
    owners.addDial(other, 100);
    for (quint32 handle = 1; handle <= 50; ++handle) {
        owners.addDial(window, handle);
        QVERIFY(owners.ownsDial(window, handle));
        if (handle > 1)
            QVERIFY(owners.ownsDial(window, handle - 1));
        if (handle > 2)
            QVERIFY(owners.dialOwner(handle - 2).isEmpty());
    }
    QVERIFY(owners.ownsDial(other, 100));

    const DialOwnership::Holdings held = owners.release(window);
    QCOMPARE(held.dials.size(), DialOwnership::kKeptDialsPerClient);
    QVERIFY(!owners.ownsDial(window, 50));
    QVERIFY(owners.ownsDial(other, 100));
    // A client that comes back starts afresh.
    owners.addDial(window, 51);
    QVERIFY(owners.ownsDial(window, 51));

    // Hung up, a dial goes at once, and the two kept are the latest still held.
    owners.removeDial(51);
    QVERIFY(owners.dialOwner(51).isEmpty());
    owners.addDial(window, 52);
    owners.addDial(window, 53);
    QVERIFY(owners.ownsDial(window, 52));
    QVERIFY(owners.ownsDial(window, 53));
    owners.removeDial(100);
    QVERIFY(owners.release(other).dials.isEmpty());
}

QTEST_GUILESS_MAIN(TestDialOwnership)
#include "test_dialownership.moc"
