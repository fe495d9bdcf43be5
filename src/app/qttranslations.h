#pragma once

#include <QString>
#include <memory>

class QTranslator;

namespace lumvex {

// Qt's own texts (the standard buttons of message boxes, the edit menu of text boxes) in
// the program's language: Qt's catalogue for Simplified or Traditional Chinese installed
// in the application, none for English. The program's own texts do not come from
// catalogues; this is only for what Qt draws itself.
class QtTranslations final
{
public:
    QtTranslations();
    ~QtTranslations();
    QtTranslations(const QtTranslations&) = delete;
    QtTranslations& operator=(const QtTranslations&) = delete;

    // Switches to the catalogue of a LanguageCode. False when it cannot be loaded; Qt's
    // texts are then English.
    bool apply(int languageCode);

    // "qtbase_zh_CN", "qtbase_zh_TW", or empty for English.
    static QString catalogueFor(int languageCode);

private:
    std::unique_ptr<QTranslator> m_translator;
    QString m_catalogue; // the one installed, if any
};

} // namespace lumvex
