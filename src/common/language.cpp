/*
 * Picks the text for a language code and derives Traditional text from the Simplified one through
 * OpenCC, one character at a time. Localize makes the choice and calls ToTraditional only for
 * Traditional Chinese. The converter is created on first need and shared by later calls.
 */
#include "common/language.h"

#include <memory>
#include <mutex>
#include <opencc/opencc.h>
#include <string>

namespace lumvex {
namespace {

constexpr const char* kOpenCcConfig = "s2tw.json";

// The converter loads its dictionaries once; conversion itself is thread-safe.
opencc::SimpleConverter* converter()
{
    static std::once_flag once;
    static std::unique_ptr<opencc::SimpleConverter> instance;
    // An exception leaving the lambda would make call_once run it again on the next call. Catching
    // it inside makes one failed load final, and converter returns null from then on.
    std::call_once(once, [] {
        try {
            instance = std::make_unique<opencc::SimpleConverter>(kOpenCcConfig);
        } catch (...) {
            instance.reset();
        }
    });
    return instance.get();
}

// Converts one Unicode character; keeps the original when the conversion does not give
// exactly one character back.
QString convertCodePoint(opencc::SimpleConverter& cc, const QString& ch)
{
    try {
        const QByteArray utf8 = ch.toUtf8();
        const std::string out = cc.Convert(utf8.constData(), static_cast<size_t>(utf8.size()));
        const QString converted = QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
        // Sizes are in UTF-16 units, so a one-unit character whose converted form needs a
        // surrogate pair is also kept as it was.
        return converted.size() == ch.size() ? converted : ch;
    } catch (...) {
        return ch;
    }
}

} // namespace

QString ToTraditional(const QString& simplified)
{
    if (simplified.isEmpty())
        return simplified;
    opencc::SimpleConverter* cc = converter();
    if (cc == nullptr)
        return simplified;
    QString result;
    result.reserve(simplified.size());
    for (qsizetype i = 0; i < simplified.size();) {
        // Keeps a surrogate pair together, since half a pair has no valid UTF-8 form. A pair also
        // goes to the converter, because its first unit is above 0x2E80.
        const qsizetype len =
            (simplified[i].isHighSurrogate() && i + 1 < simplified.size()) ? 2 : 1;
        const QString ch = simplified.mid(i, len);
        // Only CJK text needs the converter; everything else passes as it is.
        result += ch.front().unicode() < 0x2E80 ? ch : convertCodePoint(*cc, ch);
        i += len;
    }
    return result;
}

QString Localize(int languageCode, const QString& english, const QString& simplified)
{
    if (languageCode == kEnglish)
        return english;
    if (languageCode == kTraditionalChinese)
        return ToTraditional(simplified);
    return simplified;
}

QString ApplicationTitle(int languageCode)
{
    return Localize(languageCode, QStringLiteral("Lumvex Client v8.1"),
                    QStringLiteral("Lumvex v8.1"));
}

int LanguageCodeForIndex(int index)
{
    if (index == 1)
        return kEnglish;
    if (index == 2)
        return kTraditionalChinese;
    // Any other index, -1 included, ends up as Simplified.
    return kSimplifiedChinese;
}

} // namespace lumvex
