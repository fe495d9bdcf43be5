// Ordering and colouring of line tree rows, and the row model the latency test writes to.
#include "catalogue/linetreemodel.h"

#include <QSignalSpy>
#include <QTest>

using namespace lumvex;

namespace {

// The address is made from the name, so rows with different names have different addresses and a
// test can tell which row it got. It is not a valid IP address; here it is only compared as text.
LineRow Row(const QString& name, const QString& delay, const QString& onlinerate = {})
{
    LineRow row;
    row.name = name;
    row.ip = "10.0.0." + name;
    row.delay = delay;
    row.onlineRate = onlinerate;
    return row;
}

QStringList Names(const LineTreeModel& model)
{
    QStringList names;
    for (int i = 0; i < model.rowCount(); ++i)
        names.append(model.record(i).name);
    return names;
}

} // namespace

Q_DECLARE_METATYPE(Qt::SortOrder)

class LineTreeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void compare_data();
    void compare();
    void sortRows_data();
    void sortRows();
    void sortKeepsPersistentIndexes();
    void applyResults();
    void cellColours_data();
    void cellColours();
};

void LineTreeTest::compare_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("expected");

    const auto asc = Qt::AscendingOrder;
    const auto desc = Qt::DescendingOrder;
    // As text, 12 would come before 9. The result 1 is possible only if both are read as numbers.
    QTest::newRow("delay as number, not text") << 1 << asc << "12"
                                               << "9" << 1;
    QTest::newRow("smaller delay first") << 1 << asc << "9"
                                         << "12" << -1;
    QTest::newRow("descending turns it round") << 1 << desc << "12"
                                               << "9" << -1;
    // A delay that isn't a number ranks after the measured ones, however large they are, so
    // unmeasured lines sink to the bottom of an ascending list.
    QTest::newRow("NA after a measured line") << 1 << asc << "NA"
                                              << "3999" << 1;
    QTest::newRow("failure text after a measured line") << 1 << asc << "禁ping"
                                                        << "4000" << 1;
    // Two unmeasured rows have no order between them, and the tie is answered as if the first came
    // first: -1 ascending. The next row shows that descending turns a tie round too, to 1.
    QTest::newRow("NA and failure tie: never 0, ascending") << 1 << asc << "NA"
                                                            << "Unknown" << -1;
    QTest::newRow("equal delays, descending") << 1 << desc << "5"
                                              << "5" << 1;
    QTest::newRow("negative delay") << 1 << asc << "-3"
                                    << "2" << -1;
    // The first characters decide: 9 is greater than 1, so 9% comes after 10%.
    QTest::newRow("online rate by character, not number") << 2 << asc << "9%"
                                                          << "10%" << 1;
    // Small a is 0x61 and capital B is 0x42, so a comes after B. An alphabetical comparison would
    // put them the other way round.
    QTest::newRow("names by UTF-16 code unit") << 0 << asc << "a"
                                               << "B" << 1;
    QTest::newRow("Chinese names") << 0 << asc << "美国"
                                   << "香港" << -1;
}

void LineTreeTest::compare()
{
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);

    // Puts the key into the column being compared and gives both rows the same values elsewhere,
    // so no other field can decide the result.
    const auto make = [column](const QString& key) {
        return column == kDelayColumn        ? Row("x", key)
               : column == kOnlineRateColumn ? Row("x", "NA", key)
                                             : Row(key, "NA");
    };
    QCOMPARE(CompareLineRows(make(a), make(b), column, order), expected);
}

void LineTreeTest::sortRows_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<QStringList>("expected");

    // Rows: a 120, b NA, c 8, d 禁ping, e 45 ms; rates 10%, 9%, 100%, 95%, 9%.
    QTest::newRow("delay ascending: measured first, then unmeasured in their order")
        << 1 << Qt::AscendingOrder << QStringList{"c", "e", "a", "b", "d"};
    // Not the mirror image of the ascending order: the unmeasured rows move to the top, but b
    // still stands before d, as in the input.
    QTest::newRow("delay descending")
        << 1 << Qt::DescendingOrder << QStringList{"b", "d", "a", "e", "c"};
    // 10% comes before 100% because the third character is a percent sign (0x25) against a zero
    // (0x30). For the same reason both 9% rows come before 95%; b and e are equal and keep their
    // input order.
    QTest::newRow("online rate ascending, by character")
        << 2 << Qt::AscendingOrder << QStringList{"a", "c", "b", "e", "d"};
    QTest::newRow("name descending")
        << 0 << Qt::DescendingOrder << QStringList{"e", "d", "c", "b", "a"};
}

void LineTreeTest::sortRows()
{
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    QFETCH(QStringList, expected);

    LineTreeModel model;
    model.setRows({Row("a", "120", "10%"), Row("b", "NA", "9%"), Row("c", "8", "100%"),
                   Row("d", "禁ping", "95%"), Row("e", "45", "9%")});
    model.sort(column, order);
    QCOMPARE(Names(model), expected);
}

void LineTreeTest::sortKeepsPersistentIndexes()
{
    LineTreeModel model;
    // setRows returns one id per row in the order given, so ids[0] goes on meaning a wherever
    // sorting puts it.
    const auto ids = model.setRows({Row("a", "300"), Row("b", "20"), Row("c", "100")});
    // Points at a, in row 0. Sorting by 300, 20, 100 moves a to row 2, and the index has to move
    // with it; otherwise the focus would jump to another line.
    const QPersistentModelIndex focused = model.index(0, 2);
    model.sort(kDelayColumn, Qt::AscendingOrder);
    QCOMPARE(Names(model), (QStringList{"b", "c", "a"}));
    QCOMPARE(focused.row(), 2);
    QCOMPARE(focused.column(), 2);
    QCOMPARE(model.rowOfId(ids[0]), 2);
    QCOMPARE(model.rowsInDisplayOrder().first(), (LineRowRef{ids[1], "10.0.0.b"}));
}

void LineTreeTest::applyResults()
{
    LineTreeModel model;
    const auto ids = model.setRows({Row("a", "NA"), Row("b", "NA"), Row("c", "NA")});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // Results are matched by id, not by their order in the batch: the first one here belongs to
    // the last row. The return value counts the rows that were found.
    QCOMPARE(model.applyResults({{ids[2], "33", 0}, {ids[0], "禁ping", 1}}), 2);
    // One signal covers the whole batch, although rows 0 and 2 are not neighbours.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(model.record(0).delay, QString("禁ping"));
    QCOMPARE(model.record(0).lostProbes, 1);
    QCOMPARE(model.record(2).delay, QString("33"));
    QCOMPARE(model.record(1).delay, QString("NA"));

    // After a refill the old rows are gone: late results find nothing.
    model.setRows({Row("x", "NA")});
    // Refilling may have sent signals of its own; clearing the spy leaves only those from the late
    // results.
    changed.clear();
    // x now sits in row 0, where a used to be. If ids were row numbers or were used again after a
    // refill, the 5 would end up on x.
    QCOMPARE(model.applyResults({{ids[0], "5", 0}, {ids[1], "6", 1}}), 0);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(model.record(0).delay, QString("NA"));
}

void LineTreeTest::cellColours_data()
{
    QTest::addColumn<bool>("focused");
    QTest::addColumn<QString>("delay");
    QTest::addColumn<bool>("boldBlue");
    QTest::addColumn<int>("fill"); // -1: none

    QTest::newRow("unmeasured") << false << "NA" << false << -1;
    QTest::newRow("unmeasured, focused") << true << "NA" << true << 0x64C8FF;
    // The bands include their upper ends: up to 200, up to 250, up to 300, and everything above.
    // The rows that follow test both sides of each limit.
    QTest::newRow("0") << false << "0" << false << 0xAAFF9B;
    QTest::newRow("200") << false << "200" << false << 0xAAFF9B;
    QTest::newRow("201") << false << "201" << false << 0xC8FF96;
    QTest::newRow("250") << false << "250" << false << 0xC8FF96;
    QTest::newRow("251") << false << "251" << false << 0xE1FF8C;
    QTest::newRow("300") << false << "300" << false << 0xE1FF8C;
    QTest::newRow("301") << false << "301" << false << 0xF0FF8C;
    // Unlike NA, a failure text counts as a result. It has no number, so it is coloured as 0,
    // although sorting puts it after the measured lines.
    QTest::newRow("failure text colours like 0") << false << "禁ping" << false << 0xAAFF9B;
    // The delay colour wins over the focus fill, and the focus still shows in the bold blue text.
    QTest::newRow("measured, focused: delay colour, bold blue")
        << true << "120" << true << 0xAAFF9B;
    // A negative delay falls in no band, so the fill stays what it was before: none here, the
    // focus colour in the next row.
    QTest::newRow("negative keeps the brush") << false << "-5" << false << -1;
    QTest::newRow("negative, focused") << true << "-5" << true << 0x64C8FF;
}

void LineTreeTest::cellColours()
{
    QFETCH(bool, focused);
    QFETCH(QString, delay);
    QFETCH(bool, boldBlue);
    QFETCH(int, fill);

    const LineCellPaint paint = LineCellPaintOf(focused, delay);
    QCOMPARE(paint.boldBlue, boldBlue);
    // The fill is optional, and -1 can't be mistaken for a colour because the colours run from 0
    // to 0xFFFFFF.
    QCOMPARE(paint.fill ? int(*paint.fill) : -1, fill);
}

QTEST_GUILESS_MAIN(LineTreeTest)
#include "test_linetree.moc"
