/*
 * Keeps at most one Qt translator installed and swaps it when the language changes. The catalogue
 * name is recorded only after a successful load, so a failed apply is tried again on the next
 * call.
 */
#include "app/qttranslations.h"

#include "common/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace lumvex {

QtTranslations::QtTranslations() = default;

QtTranslations::~QtTranslations()
{
    if (m_translator)
        QCoreApplication::removeTranslator(m_translator.get());
}

QString QtTranslations::catalogueFor(int languageCode)
{
    if (languageCode == kEnglish)
        return {};
    // Codes other than English and Traditional Chinese, unknown ones included, get the Simplified
    // catalogue.
    return languageCode == kTraditionalChinese ? QStringLiteral("qtbase_zh_TW")
                                               : QStringLiteral("qtbase_zh_CN");
}

bool QtTranslations::apply(int languageCode)
{
    const QString catalogue = catalogueFor(languageCode);
    // English matches the initial empty name, so nothing is installed or removed.
    if (catalogue == m_catalogue && (catalogue.isEmpty() || m_translator))
        return true;
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator.get());
        m_translator.reset();
    }
    m_catalogue.clear();
    if (catalogue.isEmpty())
        return true;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(catalogue, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    // The application does not take ownership; m_translator must keep the object alive while it is
    // installed.
    QCoreApplication::installTranslator(translator.get());
    m_translator = std::move(translator);
    m_catalogue = catalogue;
    return true;
}

} // namespace lumvex
