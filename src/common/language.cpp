#include "common/language.h"

#include <memory>
#include <mutex>
#include <opencc/opencc.h>
#include <string>
#include <utility>

namespace lumvex {
namespace {

// Simplified to Traditional with the character forms used in Taiwan. Phrases decide
// between the Traditional characters of one Simplified character (日志 -> 日誌, 注册 ->
// 註冊), so the converter is given whole texts. The words stay the program's own: the
// vocabulary conversion (s2twp) would change them (用户 -> 使用者).
constexpr const char* kOpenCcConfig = "s2tw.json";

// Characters the converter leaves in a form that Taiwan writes otherwise.
constexpr std::pair<char16_t, char16_t> kTaiwanForms[] = {
    {u'賬', u'帳'}, // 帳號, 帳戶, 帳單
};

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

// Only CJK text needs the converter; Latin letters, digits and punctuation pass as they are.
bool IsCjk(QChar ch)
{
    return ch.unicode() >= 0x2E80;
}

QString Convert(opencc::SimpleConverter& cc, const QString& text)
{
    try {
        const QByteArray utf8 = text.toUtf8();
        const std::string out = cc.Convert(utf8.constData(), static_cast<size_t>(utf8.size()));
        return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
    } catch (...) {
        return text;
    }
}

// True when `converted` keeps the text's shape: as many UTF-16 code units, and everything
// that is not CJK where it was.
bool KeepsShape(const QString& text, const QString& converted)
{
    if (converted.size() != text.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!IsCjk(text[i]) || !IsCjk(converted[i])) {
            if (converted[i] != text[i])
                return false;
        }
    }
    return true;
}

// The length of a Unicode character at `i` in UTF-16 code units.
qsizetype CharacterLength(const QString& text, qsizetype i)
{
    return (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
}

// One Unicode character at a time; a character whose conversion is not exactly one
// character stays as it is.
QString ConvertEachCharacter(opencc::SimpleConverter& cc, const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const QString ch = text.mid(i, CharacterLength(text, i));
        const QString converted = IsCjk(ch.front()) ? Convert(cc, ch) : ch;
        result += KeepsShape(ch, converted) ? converted : ch;
        i += ch.size();
    }
    return result;
}

QString ConvertSegment(opencc::SimpleConverter& cc, const QString& segment)
{
    const QString converted = Convert(cc, segment);
    return KeepsShape(segment, converted) ? converted : ConvertEachCharacter(cc, segment);
}

// A text whose conversion changes its length: the characters that change it stay as they
// are, and the pieces between them are converted whole, so that their phrases still count.
QString ConvertAroundLengthChanges(opencc::SimpleConverter& cc, const QString& text)
{
    QString result;
    result.reserve(text.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size();) {
        const QString ch = text.mid(i, CharacterLength(text, i));
        if (IsCjk(ch.front()) && !KeepsShape(ch, Convert(cc, ch))) {
            result += ConvertSegment(cc, text.mid(start, i - start));
            result += ch;
            start = i + ch.size();
        }
        i += ch.size();
    }
    result += ConvertSegment(cc, text.mid(start));
    return result;
}

} // namespace

QString ToTraditional(const QString& simplified)
{
    if (simplified.isEmpty())
        return simplified;
    opencc::SimpleConverter* cc = converter();
    if (cc == nullptr)
        return simplified;
    QString result = Convert(*cc, simplified);
    if (!KeepsShape(simplified, result))
        result = ConvertAroundLengthChanges(*cc, simplified);
    for (const auto& [from, to] : kTaiwanForms)
        result.replace(QChar(from), QChar(to));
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
