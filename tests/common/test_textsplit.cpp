/*
 * Pins how a text is cut at a separator into exactly five strings, with slots that have no field
 * left empty. A data table feeds one comparison routine, and two further tests cover a long
 * separator and an empty one. Empty fields are dropped and later ones move up, so a slot index is
 * not a column number when the input may hold empty fields.
 */
#include "common/textsplit.h"

#include <QTest>

using namespace lumvex;

class TestTextSplit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void splitIntoSlots_data();
    void splitIntoSlots();
    void multiCharacterSeparator();
    void emptySeparatorGivesNothing();
};

void TestTextSplit::splitIntoSlots_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sep");
    QTest::addColumn<QStringList>("slots");

    QTest::newRow("three fields") << "a|b|c"
                                  << "|" << QStringList{"a", "b", "c", "", ""};
    // The text has four fields and the second is empty, so "c" lands in slot 1 and "d" in slot 2,
    // not in 2 and 3.
    QTest::newRow("empty middle field moves later fields up")
        << "a||c|d"
        << "|" << QStringList{"a", "c", "d", "", ""};
    QTest::newRow("leading separator drops the empty first field")
        << "|a|b"
        << "|" << QStringList{"a", "b", "", "", ""};
    QTest::newRow("trailing separator keeps an empty remainder")
        << "a|b|"
        << "|" << QStringList{"a", "b", "", "", ""};
    QTest::newRow("seven fields keep the first five")
        << "1|2|3|4|5|6|7"
        << "|" << QStringList{"1", "2", "3", "4", "5"};
    QTest::newRow("empty text") << ""
                                << "|" << QStringList{"", "", "", "", ""};
    // The separator must be matched literally: as a regular expression, a lone parenthesis is not
    // a valid pattern.
    QTest::newRow("open parenthesis") << "(x)"
                                      << "(" << QStringList{"x)", "", "", "", ""};
    QTest::newRow("close parenthesis") << "x)"
                                       << ")" << QStringList{"x", "", "", "", ""};
    QTest::newRow("no separator") << "abc"
                                  << "," << QStringList{"abc", "", "", "", ""};
}

void TestTextSplit::splitIntoSlots()
{
    QFETCH(QString, text);
    QFETCH(QString, sep);
    QFETCH(QStringList, slots);
    const auto got = SplitIntoSlots<5>(text, sep);
    // Comparing whole lists also pins the padding: a result with fewer than five entries would
    // fail here.
    QCOMPARE(QStringList(got.begin(), got.end()), slots);
}

void TestTextSplit::multiCharacterSeparator()
{
    const QString sep = QStringLiteral("c3e8a1f05b7d49e6b2a4f8d01e6c9a5A");
    const auto got = SplitIntoSlots<5>(QStringLiteral("left") + sep + QStringLiteral("right"), sep);
    QCOMPARE(got[0], QStringLiteral("left"));
    QCOMPARE(got[1], QStringLiteral("right"));
    QVERIFY(got[2].isEmpty());
}

void TestTextSplit::emptySeparatorGivesNothing()
{
    // QString::split would cut at each character for an empty separator; the expected result here
    // is no pieces.
    QVERIFY(SplitPieces(QStringLiteral("abc"), QString()).isEmpty());
}

QTEST_APPLESS_MAIN(TestTextSplit)
#include "test_textsplit.moc"
