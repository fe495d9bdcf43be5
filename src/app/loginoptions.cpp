/*
 * Moves the login window's remembered options between the user's registry key and plain structs.
 * Both directions open the key, then select a value before each read or write, and a registry
 * error ends the work quietly with what was done so far. The savepassword flag decides in both
 * whether the name and password take part.
 */
#include "app/loginoptions.h"

#include "app/loginflow.h"
#include "app/rememberedpassword.h"
#include "common/registrylayout.h"
#include "platform/dataprotection.h"
#include "platform/registry.h"
#include "platform/settingstext.h"

namespace lumvex {
namespace {

// Reading stops here.
struct NotANumber
{
};

} // namespace

// Both references are kept, so the registry and the data protection must outlive the store.
LoginOptionsStore::LoginOptionsStore(platform::Registry& registry,
                                     platform::DataProtection& protection)
    : m_registry(registry), m_protection(protection)
{
}

RememberedLogin LoginOptionsStore::restore() const
{
    RememberedLogin result;
    try {
        const SettingsTextPtr s = SettingsText::create(m_registry);
        OpenUserKey(*s);
        // Read first because it decides whether the name and password are looked at; without it
        // both stay unset.
        s->SelectValue(reglayout::kSavePassword);
        result.savePassword = s->ReadFlag();
        if (result.savePassword) {
            s->SelectValue(reglayout::kUserName);
            result.userName = s->ReadText(false);
            result.password = ReadRememberedPassword(m_registry, m_protection);
        }
        s->SelectValue(reglayout::kSaveLang);
        const QString lang = s->ReadText(false);
        if (!lang.isEmpty()) {
            bool isNumber = false;
            const int index = lang.trimmed().toInt(&isNumber);
            // "1" or " 1 " gives 1, while "abc" ends the reading with languageIndex unset. The
            // range is not checked here; LoginWindow does that.
            if (!isNumber)
                throw NotANumber{};
            result.languageIndex = index;
        }
    } catch (const NotANumber&) {
    } catch (const platform::RegistryError&) {
    }
    return result;
}

void LoginOptionsStore::save(const LoginInput& input)
{
    try {
        const SettingsTextPtr s = SettingsText::create(m_registry);
        OpenUserKey(*s);
        s->SelectValue(reglayout::kSavePassword);
        s->WriteFlag(input.rememberPassword);
        s->SelectValue(reglayout::kSaveAutoDial);
        s->WriteFlag(input.autoDial);
        s->SelectValue(reglayout::kSaveLang);
        s->WriteText(QString::number(input.languageIndex));
        // The flags and the language are already written at this point, so they are saved whether
        // or not the box is ticked.
        if (!input.rememberPassword)
            return;
        s->SelectValue(reglayout::kUserName);
        s->WriteText(input.userName);
        WriteRememberedPassword(m_registry, m_protection, input.password);
    } catch (const platform::RegistryError&) {
    }
}

} // namespace lumvex
