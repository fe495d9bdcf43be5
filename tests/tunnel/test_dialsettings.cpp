// The settings of a dial that follow from the line, the user's choices and the clock:
// credentials by server kind, the device and its security, the entry and connection names.
#include "common/language.h"
#include "tunnel/dialsettings.h"

#include <QTest>

using namespace lumvex;
using platform::DeviceKind;
using platform::SecurityPreset;
using Source = KindCredentials::Source;

// addColumn, the row streaming and QFETCH carry values through Qt's meta-type system, so the enum
// types used as columns are declared to it here.
Q_DECLARE_METATYPE(DeviceKind)
Q_DECLARE_METATYPE(SecurityPreset)
Q_DECLARE_METATYPE(KindCredentials::Source)

class TestDialSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs a slot ending in _data before the slot it is named after, then calls that one
    // once for each row the first one added.
    void credentials_data();
    void credentials();
    void device_data();
    void device();
    void names_data();
    void names();
};

// Each row gives a server kind and where its credentials have to come from. The test signs in as
// "abc" with "pw", so userName shows what the kind does to the account name.
void TestDialSettings::credentials_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Source>("source");
    QTest::addColumn<QString>("userName");

    QTest::newRow("1: the account") << "1" << Source::Account << "abc";
    // A realm kind puts a prefix and a backslash before the account name. The prefix ends in the
    // kind with a leading zero: kind 3 turns abc into quintelo03\abc, kind 7 into quintelo07\abc.
    QTest::newRow("3: realm") << "3" << Source::Realm << "quintelo03\\abc";
    QTest::newRow("7: realm") << "7" << Source::Realm << "quintelo07\\abc";
    QTest::newRow("2: back end") << "2" << Source::Authorisation << "";
    QTest::newRow("8: back end") << "8" << Source::Authorisation << "";
    // The kind is matched as text, not as a number: "03" is not "3", so it falls to the back end
    // like "2", "8" and the empty kind.
    QTest::newRow("03 is no realm kind") << "03" << Source::Authorisation << "";
    QTest::newRow("empty: back end") << "" << Source::Authorisation << "";
}

void TestDialSettings::credentials()
{
    QFETCH(QString, kind);
    QFETCH(Source, source);
    QFETCH(QString, userName);
    const KindCredentials c = CredentialsForKind(kind, QStringLiteral("abc"), QStringLiteral("pw"));
    QCOMPARE(c.source, source);
    QCOMPARE(c.userName, userName);
    // The password follows from the source, so it needs no column: "pw" is kept for the account
    // and realm kinds and left empty where the back end has to supply the credentials.
    QCOMPARE(c.password, source == Source::Authorisation ? QString() : QStringLiteral("pw"));
}

// The rows vary the chosen mode, the line's protocols and the strong option together, because the
// security preset depends on the device that the first two lead to.
void TestDialSettings::device_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<bool>("pptpChosen");
    QTest::addColumn<QString>("proto");
    QTest::addColumn<bool>("strong");
    QTest::addColumn<bool>("readiness");
    QTest::addColumn<DeviceKind>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<SecurityPreset>("security");

    const QString pptpEn = QStringLiteral("WAN Miniport (PPTP)");
    const QString l2tpEn = QStringLiteral("WAN Miniport (L2TP)");
    // With proto "1" the line takes both protocols and the user's mode decides. The strong option
    // gives the Enhanced preset here because the device is PPTP; the next row has it on as well,
    // but with L2TP gets Compatible.
    QTest::newRow("mode one, both") << kEnglish << true << "1" << true << false << DeviceKind::Pptp
                                    << pptpEn << SecurityPreset::Enhanced;
    QTest::newRow("mode two, both") << kEnglish << false << "1" << true << true << DeviceKind::L2tp
                                    << l2tpEn << SecurityPreset::Compatible;
    // With proto "2" or "3" the line decides and the mode is overruled: L2TP is chosen here, yet
    // the device is PPTP.
    QTest::newRow("PPTP-only line in mode two")
        << kEnglish << false << "2" << false << false << DeviceKind::Pptp << pptpEn
        << SecurityPreset::Compatible;
    QTest::newRow("L2TP-only line in mode one")
        << kEnglish << true << "3" << true << true << DeviceKind::L2tp << l2tpEn
        << SecurityPreset::Compatible;
    // An empty proto still leads to the L2TP device but asks for no readiness, so readiness can't
    // be derived from the device kind.
    QTest::newRow("no protocols: L2TP without readiness")
        << kEnglish << true << "" << false << false << DeviceKind::L2tp << l2tpEn
        << SecurityPreset::Compatible;
    QTest::newRow("Simplified") << kSimplifiedChinese << true << "2" << true << false
                                << DeviceKind::Pptp << QStringLiteral("WAN 微型端口 (PPTP)")
                                << SecurityPreset::Enhanced;
    QTest::newRow("Traditional") << kTraditionalChinese << false << "3" << false << true
                                 << DeviceKind::L2tp
                                 << ToTraditional(QStringLiteral("WAN 微型端口 (L2TP)"))
                                 << SecurityPreset::Compatible;
}

void TestDialSettings::device()
{
    QFETCH(int, language);
    QFETCH(bool, pptpChosen);
    QFETCH(QString, proto);
    QFETCH(bool, strong);
    QFETCH(bool, readiness);
    QFETCH(DeviceKind, kind);
    QFETCH(QString, name);
    QFETCH(SecurityPreset, security);

    // The two mode buttons are exclusive.
    QCOMPARE(NeedsL2tpReadiness(!pptpChosen, proto), readiness);
    const DeviceChoice device = ChooseDevice(language, pptpChosen, proto);
    QCOMPARE(device.kind, kind);
    QCOMPARE(device.name, name);
    // The preset is asked for with the kind ChooseDevice returned, so a wrong device shows up here
    // too.
    QCOMPARE(SecurityPresetFor(strong, device.kind), security);
}

// Month and day are padded to two digits, hour, minute and second are not, so the names vary in
// length. 14 December, 9:05:03.045 gives 12 14 9 5 3 45, the entry name 121495345; the connection
// id puts the year before it and the eight drawn digits after it.
void TestDialSettings::names_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("entryName");
    QTest::addColumn<QString>("connectionId");

    // Digits drawn: 3, 1, 4, 1, 5, 9, 2, 6.
    QTest::newRow("hour, minute, second without zeros")
        << QDateTime(QDate(2025, 12, 14), QTime(9, 5, 3, 45)) << "121495345"
        << "2025121495345"
           "31415926";
    // Milliseconds are padded to two digits, not three: 5 becomes 05, while 45 and 999 in the
    // other rows stay as they are.
    QTest::newRow("milliseconds with two digits at least")
        << QDateTime(QDate(2026, 1, 2), QTime(23, 59, 59, 5))
        << "0102235959"
           "05"
        << "20260102235959053141592"
           "6";
    QTest::newRow("three-digit milliseconds")
        << QDateTime(QDate(2026, 7, 30), QTime(0, 0, 0, 999)) << "0730000999"
        << "20260730000999"
           "31415926";
}

void TestDialSettings::names()
{
    QFETCH(QDateTime, time);
    QFETCH(QString, entryName);
    QFETCH(QString, connectionId);
    // The scripted digits replace the random source. There are exactly eight, and takeFirst must
    // not be called on an empty list, so a ninth draw would break the test.
    QList<int> digits{3, 1, 4, 1, 5, 9, 2, 6};
    QList<int> bounds;
    QCOMPARE(EntryNameAt(time), entryName);
    QCOMPARE(ConnectionIdAt(time,
                            [&](int bound) {
                                bounds.append(bound);
                                return digits.takeFirst();
                            }),
             connectionId);
    // This is the size and value constructor: eight entries of 10, not the two numbers 8 and 10.
    // It checks the number of draws and the bound passed to each.
    QCOMPARE(bounds, QList<int>(8, 10));
}

QTEST_GUILESS_MAIN(TestDialSettings)
#include "test_dialsettings.moc"
