// Reading the line catalogue and making tree rows from its entries.
#include "backend/digests.h"
#include "catalogue/linecatalogue.h"
#include "catalogue/linerow.h"

#include <QTest>

using namespace lumvex;

class LineCatalogueTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reading_data();
    void reading();
    void areaEntries();
    void fillLineRow_data();
    void fillLineRow();
    void fillLineRowSkipsEmptyEntries();
};

void LineCatalogueTest::reading_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("areas");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("entry");

    // Blanks go from around the area name, the key and the value, but not from inside the value: "
    // ip1,98% , 1  " becomes "ip1,98% , 1". A semicolon after leading blanks still makes a
    // comment, and a line with only a tab counts as blank. The look-up in small letters shows that
    // case is ignored.
    QTest::newRow("trimming, comments, blank lines")
        << "  ; heading\n\n [ Hong Kong ] \n  HK1 =  ip1,98% , 1  \n;HK2=ip2\n\t\nHK3=ip3\n"
        << QStringList{"Hong Kong"} << "hong kong" << QStringList{"HK1", "HK3"} << "hk1"
        << "ip1,98% , 1";
    // An entry needs a section to belong to. stray is not moved into [A], so asking for it there
    // gives an empty string.
    QTest::newRow("lines before the first section are skipped")
        << "stray=1\n[A]\nx=2\n"
        << QStringList{"A"} << "A" << QStringList{"x"} << "stray"
        << "";
    // Names are matched without regard to case, so a request for ASIA stops at [Asia]. Its entry a
    // is found; b, in the second section, can't be reached by either spelling.
    QTest::newRow("sections differing in case: both listed, the first answers")
        << "[Asia]\na=1\n[ASIA]\nb=2\n"
        << QStringList{"Asia", "ASIA"} << "ASIA" << QStringList{"a"} << "b"
        << "";
    // A semicolon starts a comment only at the beginning of a line. Values are comma lists, so
    // nothing in them may be cut off.
    QTest::newRow("commas and semicolons stay in the value")
        << "[A]\nk=1,2;3 ; not a comment\n"
        << QStringList{"A"} << "A" << QStringList{"k"} << "K"
        << "1,2;3 ; not a comment";
    // Only the first equals sign divides key from value.
    QTest::newRow("value holding =") << "[A]\nk = a=b\n"
                                     << QStringList{"A"} << "A" << QStringList{"k"} << "k"
                                     << "a=b";
    QTest::newRow("section without entries")
        << "[Empty]\n[B]\nk=v\n"
        << QStringList{"Empty", "B"} << "Empty" << QStringList{} << "k"
        << "";
    // k and K are the same key when read but two items when listed, so the list can be longer than
    // the set of values that can be reached.
    QTest::newRow("repeated key: listed twice, the first value answers")
        << "[A]\nk=first\nK=second\n"
        << QStringList{"A"} << "A" << QStringList{"k", "K"} << "k"
        << "first";
    // readEntry gives an empty string here just as it does for a key that doesn't exist. Only the
    // list tells the two apart.
    QTest::newRow("empty value is listed")
        << "[A]\nk=\nj=v\n"
        << QStringList{"A"} << "A" << QStringList{"k", "j"} << "k"
        << "";
    // Three endings in one text: CRLF, a lone CR, and none after the last entry. Splitting at line
    // feeds alone would give y the value "2", a CR and "z=3", and z would not be listed.
    QTest::newRow("CRLF and lone CR")
        << "[A]\r\nx=1\r\ny=2\rz=3" << QStringList{"A"} << "A" << QStringList{"x", "y", "z"} << "y"
        << "2";
    QTest::newRow("Chinese names")
        << "[香港]\n香港01=a,b\n"
        << QStringList{"香港"} << "香港" << QStringList{"香港01"} << "香港01"
        << "a,b";
    QTest::newRow("empty text") << "" << QStringList{} << "A" << QStringList{} << "k"
                                << "";
    QTest::newRow("unknown area") << "[A]\nk=v\n"
                                  << QStringList{"A"} << "B" << QStringList{} << "k"
                                  << "";
}

void LineCatalogueTest::reading()
{
    QFETCH(QString, text);
    QFETCH(QStringList, areas);
    QFETCH(QString, area);
    QFETCH(QStringList, lines);
    QFETCH(QString, line);
    QFETCH(QString, entry);

    const LineCatalogue catalogue = LineCatalogue::fromText(text);
    QCOMPARE(catalogue.listAreas(), areas);
    QCOMPARE(catalogue.listLines(area), lines);
    QCOMPARE(catalogue.readEntry(area, line), entry);
}

void LineCatalogueTest::areaEntries()
{
    const auto catalogue = LineCatalogue::fromText("[A]\n a = 1,2 \nb=\n[B]\nc=3\n");
    // Entries are put together again from the trimmed key and value, so " a = 1,2 " comes back as
    // "a=1,2". An empty value keeps its equals sign.
    QCOMPARE(catalogue.readAreaEntries("a"), (QStringList{"a=1,2", "b="}));
    QVERIFY(catalogue.areaHasEntries("B"));
    // A heading alone is not enough: the area is listed but has no entries.
    QVERIFY(!LineCatalogue::fromText("[A]\n").areaHasEntries("A"));
}

void LineCatalogueTest::fillLineRow_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("scrambledIp");
    QTest::addColumn<QString>("onlinerate");
    QTest::addColumn<QString>("marknum");
    QTest::addColumn<QString>("l2tpstatus");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("modekey");

    // Commas split first, giving SCR, 98%, 1, 1|2 and hk|a&jp. The bar in the fourth field then
    // separates l2tpstatus 1 from mode 2, while the bar in the fifth belongs to the modekey and
    // stays.
    QTest::newRow("relay entry, five fields") << "SCR,98%,1,1|2,hk|a&jp"
                                              << "SCR"
                                              << "98%"
                                              << "1"
                                              << "1"
                                              << "2"
                                              << "hk|a&jp";
    QTest::newRow("four fields: empty modekey") << "SCR,50%,3,2|1"
                                                << "SCR"
                                                << "50%"
                                                << "3"
                                                << "2"
                                                << "1"
                                                << "";
    // The trailing comma adds no field, so the result equals that of the row before.
    QTest::newRow("comma after field four") << "SCR,50%,3,2|1,"
                                            << "SCR"
                                            << "50%"
                                            << "3"
                                            << "2"
                                            << "1"
                                            << "";
    // Empty fields are dropped before positions are counted. SCR,,5,1|1, leaves SCR, 5 and 1|1, so
    // 5 lands in onlinerate and 1|1 in marknum, with its bar unsplit because it is now the third
    // field.
    QTest::newRow("empty second field moves the rest up") << "SCR,,5,1|1,"
                                                          << "SCR"
                                                          << "5"
                                                          << "1|1"
                                                          << ""
                                                          << ""
                                                          << "";
    QTest::newRow("fields past the fifth are dropped") << "SCR,a,b,c|d,e,f,g"
                                                       << "SCR"
                                                       << "a"
                                                       << "b"
                                                       << "c"
                                                       << "d"
                                                       << "e";
    // The same dropping of empty parts applies at the bar: |2 has one part left, which is taken as
    // the first. The fourth field itself isn't empty, so e keeps its place as the fifth.
    QTest::newRow("nothing before the bar: the rest becomes l2tpstatus") << "SCR,a,b,|2,e"
                                                                         << "SCR"
                                                                         << "a"
                                                                         << "b"
                                                                         << "2"
                                                                         << ""
                                                                         << "e";
}

void LineCatalogueTest::fillLineRow()
{
    QFETCH(QString, entry);
    QFETCH(QString, scrambledIp);
    QFETCH(QString, onlinerate);
    QFETCH(QString, marknum);
    QFETCH(QString, l2tpstatus);
    QFETCH(QString, mode);
    QFETCH(QString, modekey);

    const auto catalogue = LineCatalogue::fromText("[Area]\nLine 1=" + entry + "\n");
    // Area and line are asked for in another case than the text has them, so the row is found only
    // if matching ignores case.
    const auto row = FillLineRow(catalogue, "area", "line 1");
    QVERIFY(row.has_value());
    // The expected address comes from the same function the row uses, so this checks that the
    // first field is the one descrambled, not how the descrambling works.
    QCOMPARE(row->ip, DescrambleB(scrambledIp));
    QCOMPARE(row->name, QString("line 1"));
    // A new row counts as unmeasured: its delay is the text NA, and no probes are lost.
    QCOMPARE(row->delay, QString("NA"));
    QCOMPARE(row->lostProbes, 0);
    QCOMPARE(row->onlineRate, onlinerate);
    QCOMPARE(row->serverKind, marknum);
    QCOMPARE(row->protocols, l2tpstatus);
    QCOMPARE(row->relayMode, mode);
    QCOMPARE(row->relayPatterns, modekey);
}

void LineCatalogueTest::fillLineRowSkipsEmptyEntries()
{
    const auto catalogue = LineCatalogue::fromText("[A]\nempty=\n");
    // An empty value, an unknown key and an unknown area all end in no row, so a caller need not
    // tell them apart.
    QVERIFY(!FillLineRow(catalogue, "A", "empty"));
    QVERIFY(!FillLineRow(catalogue, "A", "missing"));
    QVERIFY(!FillLineRow(catalogue, "B", "empty"));
}

QTEST_GUILESS_MAIN(LineCatalogueTest)
#include "test_linecatalogue.moc"
