// lumvexd's own command line: what it sets, and what it refuses.
#include "helper/servicesettings.h"

#include <QTest>

using namespace lumvex::helper;

class TestServiceSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void lockFirewall_data();
    void lockFirewall();
};

void TestServiceSettings::lockFirewall_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("accepted");
    // Compared only when the arguments are accepted. In the three refused rows this value and the
    // path are fillers, because lockFirewall() returns before it looks at them.
    QTest::addColumn<bool>("firewall");
    QTest::addColumn<QString>("nft");
    const QString standard = QStringLiteral("/usr/sbin/nft");
    QTest::newRow("on by default") << QStringList{} << true << true << standard;
    QTest::newRow("off") << QStringList{"--lock-firewall", "off"} << true << false << standard;
    QTest::newRow("on") << QStringList{"--lock-firewall", "on"} << true << true << standard;
    QTest::newRow("another word") << QStringList{"--lock-firewall", "no"} << false << true
                                  << standard;
    // The option is the last argument here, so there is no word to take as its value, and the
    // whole command line is refused instead of falling back to the default.
    QTest::newRow("no value") << QStringList{"--lock-firewall"} << false << true << standard;
    QTest::newRow("own nft") << QStringList{"--nft", "/opt/nft"} << true << true << "/opt/nft";
    QTest::newRow("relative nft") << QStringList{"--nft", "nft"} << false << true << standard;
}

void TestServiceSettings::lockFirewall()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, accepted);
    QFETCH(bool, firewall);
    QFETCH(QString, nft);
    const auto settings = ParseServiceSettings(arguments);
    // A refusal can be the passing result: for "--lock-firewall no" the optional is empty and
    // accepted is false.
    QCOMPARE(settings.has_value(), accepted);
    // An empty optional has no settings to read, so a refused row is finished here.
    if (!settings)
        return;
    QCOMPARE(settings->lockFirewall, firewall);
    QCOMPARE(settings->nftPath, nft);
}

QTEST_GUILESS_MAIN(TestServiceSettings)
#include "test_servicesettings.moc"
