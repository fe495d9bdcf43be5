#pragma once

#include <QString>

namespace lumvex {

// Values of LanguageCode.
inline constexpr int kSimplifiedChinese = 1;
inline constexpr int kEnglish = 2;
inline constexpr int kTraditionalChinese = 3;

// Simplified -> Traditional with the character forms of Taiwan, the words kept. Phrases
// choose between the Traditional characters of one Simplified character (日志 -> 日誌).
// The result has as many UTF-16 code units as the input: where a phrase would change the
// length, its characters are converted one by one. Characters without a Traditional form,
// Latin letters, digits and punctuation pass through. When the converter cannot be loaded
// the text is returned unchanged.
QString ToTraditional(const QString& simplified);

// The English text for English, the Traditional conversion of the Simplified text for
// Traditional Chinese, the Simplified text otherwise.
QString Localize(int languageCode, const QString& english, const QString& simplified);

// "Lumvex v8.1", "Lumvex Client v8.1" or the Traditional form of the former.
QString ApplicationTitle(int languageCode);

// Language list index (0 Simplified, 1 English, 2 Traditional) -> LanguageCode.
int LanguageCodeForIndex(int index);

} // namespace lumvex
