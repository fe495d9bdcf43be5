// Which server a line entry dials: ordinary lines, relay lines and their candidates, and
// the way relay pattern lists are cut.
#include "catalogue/linecatalogue.h"
#include "refserver/scramble.h"
#include "tunnel/dialplan.h"

#include <QTest>

using namespace lumvex;

namespace {

QString Entry(const char* address, const char* kind, const char* protocolsAndMode,
              const QString& patterns = {})
{
    QString entry = refserver::ScrambleB(address) + QStringLiteral(",50%,") + QLatin1String(kind) +
                    QLatin1Char(',') + QLatin1String(protocolsAndMode);
    // Without patterns the comma is left out too, so the entry has four fields and not an empty
    // fifth; RelayPlain relies on this.
    if (!patterns.isEmpty())
        entry += QLatin1Char(',') + patterns;
    return entry;
}

LineCatalogue Catalogue()
{
    QString text = QStringLiteral("[HK]\n");
    text += QStringLiteral("HK01=%1\n").arg(Entry("10.0.0.1", "1", "1|1"));
    text += QStringLiteral("HK02=%1\n").arg(Entry("10.0.0.2", "2", "2|1"));
    text += QStringLiteral("HK03=%1\n").arg(Entry("10.0.0.3", "3", "3|1"));
    text += QStringLiteral("HK04=%1\n").arg(Entry("10.0.0.4", "8", "4|1"));
    // Neither part is a number, which must not stop the line from being dialled.
    text += QStringLiteral("HK05=%1\n").arg(Entry("10.0.0.5", "1", "x|y"));
    // An empty value: the name contains HK, but the entry has no server and must not become a
    // candidate.
    text += QStringLiteral("HK-closed=\n");
    // The 2 after the bar makes this a relay. Its own name contains HK as well, so the candidate
    // count of 5 also shows that relays are not offered as targets.
    text += QStringLiteral("RelayHK=%1\n").arg(Entry("10.9.9.1", "1", "1|2", "HK"));
    // In the pattern field & separates alternatives, while the | in the next entry joins fragments
    // that must all occur in a name.
    text += QStringLiteral("RelayTwice=%1\n").arg(Entry("10.9.9.2", "1", "1|2", "HK01&HK0"));
    text += QStringLiteral("RelayBoth=%1\n").arg(Entry("10.9.9.3", "1", "1|2", "HK|05"));
    text += QStringLiteral("RelayNone=%1\n").arg(Entry("10.9.9.4", "1", "1|2", "hk"));
    text += QStringLiteral("RelayPlain=%1\n").arg(Entry("10.9.9.5", "1", "1|2"));
    // A line in a second area whose name contains none of the patterns used above, so it must not
    // add to the candidate counts.
    text += QStringLiteral("[JP]\nTokyo01=%1\n").arg(Entry("10.1.0.1", "1", "1|1"));
    return LineCatalogue::fromText(text);
}

} // namespace

// One pair of slots covers the cutting of a pattern list by itself, the other the choice of server
// that builds on such lists. The draw is passed in as a function, so the random choice is fixed by
// the row.
class TestDialPlan : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void patternList_data();
    void patternList();
    void plan_data();
    void plan();
};

void TestDialPlan::patternList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QStringList>("pieces");

    // An empty text gives no pieces at all, whereas a separator with nothing beside it gives an
    // empty piece, as in the rows for "a&&b", "a&" and "&a".
    QTest::newRow("empty") << ""
                           << "&" << QStringList{};
    QTest::newRow("one") << "香港"
                         << "&" << QStringList{"香港"};
    QTest::newRow("two") << "日本&韩国"
                         << "&" << QStringList{"日本", "韩国"};
    QTest::newRow("separators in a row") << "a&&b"
                                         << "&" << QStringList{"a", "", "b"};
    QTest::newRow("separator at the end") << "a&"
                                          << "&" << QStringList{"a", ""};
    QTest::newRow("separator at the start") << "&a"
                                            << "&" << QStringList{"", "a"};
    // The blank after a ends that piece, and the separator behind it does not add an empty one;
    // the blank before b is skipped like those at the start.
    QTest::newRow("leading blanks skipped") << "  \ta & b"
                                            << "&" << QStringList{"a", "b"};
    // A blank cuts even where no separator stands, so a name with a blank in it stays whole only
    // in quotes, as in the next row.
    QTest::newRow("a blank ends a piece") << "USA West&x"
                                          << "&" << QStringList{"USA", "West", "x"};
    QTest::newRow("quoted piece") << "\"USA West\"&x"
                                  << "&" << QStringList{"USA West", "x"};
    // Inside quotes, two quote characters stand for one, so the piece is a, a quote and b.
    QTest::newRow("doubled quote") << "\"a\"\"b\""
                                   << "&" << QStringList{"a\"b"};
    QTest::newRow("fragments") << "美国|西部"
                               << "|" << QStringList{"美国", "西部"};
    // The NUL is added as a QChar, so it is part of the string's counted length. What follows it
    // is dropped, and no empty piece is added for it.
    QTest::newRow("NUL ends the list")
        << QStringLiteral("a&b") + QChar(0) + QStringLiteral("&c") << "&" << QStringList{"a", "b"};
}

void TestDialPlan::patternList()
{
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(QStringList, pieces);
    QCOMPARE(SplitPatternList(text, separator.at(0)), pieces);
}

void TestDialPlan::plan_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("draw");
    QTest::addColumn<int>("candidates"); // the bound the draw was made below; 0: no draw
    QTest::addColumn<bool>("planned");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("proto");

    QTest::newRow("both protocols") << "HK01" << 0 << 0 << true << "10.0.0.1"
                                    << "1"
                                    << "1";
    QTest::newRow("PPTP only") << "HK02" << 0 << 0 << true << "10.0.0.2"
                               << "2"
                               << "2";
    QTest::newRow("L2TP only") << "HK03" << 0 << 0 << true << "10.0.0.3"
                               << "3"
                               << "3";
    // Protocols 1, 2 and 3 appear unchanged as proto; 4 gives an empty one, but the line is still
    // planned with its server and kind.
    QTest::newRow("protocols 4: none") << "HK04" << 0 << 0 << true << "10.0.0.4"
                                       << "8"
                                       << "";
    QTest::newRow("fields that are no numbers count as 0") << "HK05" << 0 << 0 << true << "10.0.0.5"
                                                           << "1"
                                                           << "";
    QTest::newRow("relay without patterns dials itself")
        << "RelayPlain" << 0 << 0 << true << "10.9.9.5"
        << "1"
        << "1";
    // Candidates of "HK": HK01..HK05 in catalogue order (relay and empty entries skipped).
    QTest::newRow("relay: first candidate") << "RelayHK" << 0 << 5 << true << "10.0.0.1"
                                            << "1"
                                            << "1";
    // Draw 1 picks the second candidate, HK02. Kind and proto are 2 like that line's and not 1
    // like the relay's, so the plan takes nothing but the choice from the relay.
    QTest::newRow("relay: the candidate's kind and protocols")
        << "RelayHK" << 1 << 5 << true << "10.0.0.2"
        << "2"
        << "2";
    QTest::newRow("relay: last candidate") << "RelayHK" << 4 << 5 << true << "10.0.0.5"
                                           << "1"
                                           << "";
    // "HK01&HK0": HK01 satisfies both alternatives and stands twice.
    QTest::newRow("two alternatives: twice") << "RelayTwice" << 1 << 6 << true << "10.0.0.1"
                                             << "1"
                                             << "1";
    // HK01 counts once for the first alternative and again among the five names with HK0, which
    // makes 6. Draws 0 and 1 both give HK01, so draw 2 is HK02.
    QTest::newRow("two alternatives: then the rest") << "RelayTwice" << 2 << 6 << true << "10.0.0.2"
                                                     << "2"
                                                     << "2";
    // HK occurs in all five lines but 05 only in HK05, so one candidate is left and the draw is
    // made below 1.
    QTest::newRow("every fragment must occur") << "RelayBoth" << 0 << 1 << true << "10.0.0.5"
                                               << "1"
                                               << "";
    // Lower-case hk matches no name. No draw is made, and there is no plan instead of a fallback
    // to the relay's own address.
    QTest::newRow("no candidate (case matters)") << "RelayNone" << 0 << 0 << false << ""
                                                 << ""
                                                 << "";
}

void TestDialPlan::plan()
{
    QFETCH(QString, line);
    QFETCH(int, draw);
    QFETCH(int, candidates);
    QFETCH(bool, planned);
    QFETCH(QString, server);
    QFETCH(QString, kind);
    QFETCH(QString, proto);

    const LineCatalogue catalogue = Catalogue();
    // Stays 0 if the draw is never called, which is how the rows with 0 candidates show that no
    // choice was made.
    int bound = 0;
    const auto plan =
        DialPlanFor(catalogue.readEntry(QStringLiteral("HK"), line), catalogue, [&](int n) {
            bound = n;
            return draw;
        });
    QCOMPARE(bound, candidates);
    QCOMPARE(plan.has_value(), planned);
    // Without a plan there is nothing to compare, and reading an empty optional would be
    // undefined.
    if (planned)
        QCOMPARE(*plan, (DialPlan{server, kind, proto}));
}

QTEST_GUILESS_MAIN(TestDialPlan)
#include "test_dialplan.moc"
