// The line list reader: a catalogue text as the back end might send it, read as the
// client reads it (decoded, then the INI rules), and every line made into its row.
#include "backend/digests.h"
#include "catalogue/linecatalogue.h"
#include "catalogue/linerow.h"
#include "common/textsplit.h"
#include "fuzzsupport.h"

using namespace lumvex;

namespace {

struct AreaView
{
    QString name;
    QStringList entries;
    bool operator==(const AreaView&) const = default;
};

// What the rest of the program can see of a catalogue.
QList<AreaView> ViewOf(const LineCatalogue& catalogue)
{
    QList<AreaView> view;
    for (const QString& area : catalogue.listAreas())
        view.append({area, catalogue.readAreaEntries(area)});
    return view;
}

bool Clean(const QString& text)
{
    return text == text.trimmed() && !text.contains(u'\n') && !text.contains(u'\r');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = fuzz::BackendText(fuzz::Bytes(data, size));
    const LineCatalogue catalogue = LineCatalogue::fromText(text);
    FUZZ_CHECK(catalogue.isEmpty() == catalogue.listAreas().isEmpty());

    QString written;
    for (const QString& area : catalogue.listAreas()) {
        FUZZ_CHECK(Clean(area));
        written += u'[' + area + QStringLiteral("]\r\n");
        const QStringList lines = catalogue.listLines(area);
        const QStringList entries = catalogue.readAreaEntries(area);
        FUZZ_CHECK(lines.size() == entries.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString& line = lines[i];
            FUZZ_CHECK(Clean(line) && !line.contains(u'='));
            FUZZ_CHECK(entries[i].startsWith(line + u'='));
            const QString value = entries[i].mid(line.size() + 1);
            FUZZ_CHECK(Clean(value));
            written += entries[i] + QStringLiteral("\r\n");

            // A lookup finds the first line of that name, whatever its letter case.
            QString first;
            for (qsizetype j = 0; j < lines.size(); ++j) {
                if (lines[j].toCaseFolded() == line.toCaseFolded()) {
                    first = entries[j].mid(lines[j].size() + 1);
                    break;
                }
            }
            const QString entry = catalogue.readEntry(area, line);
            FUZZ_CHECK(entry == first);

            const std::optional<LineRow> row = FillLineRow(catalogue, area, line);
            FUZZ_CHECK(row.has_value() == !entry.isEmpty());
            if (!row)
                continue;
            const auto fields = SplitIntoSlots<5>(entry, QStringLiteral(","));
            FUZZ_CHECK(row->name == line);
            FUZZ_CHECK(row->delay == kDelayNotMeasured);
            FUZZ_CHECK(row->ip == LineAddressOfEntry(entry));
            FUZZ_CHECK(row->ip == DescrambleB(fields[0]));
            FUZZ_CHECK(row->onlineRate == fields[1] && row->serverKind == fields[2] &&
                       row->relayPatterns == fields[4]);
        }
    }
    // What the reader understood, written out again, reads the same.
    FUZZ_CHECK(ViewOf(LineCatalogue::fromText(written)) == ViewOf(catalogue));
    return 0;
}
