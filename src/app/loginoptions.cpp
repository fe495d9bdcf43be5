#include "app/loginoptions.h"

#include "app/loginflow.h"
#include "app/registrylayout.h"
#include "app/rememberedpassword.h"
#include "platform/dataprotection.h"
#include "platform/registry.h"

namespace lumvex {
namespace {

using platform::RegistryRoot;
using platform::RegistryType;
using platform::RegistryValue;

constexpr RegistryRoot kRoot = RegistryRoot::CurrentUser;

// Reading stops here.
struct Unreadable
{
};

std::optional<RegistryValue> read(const platform::Registry& registry, const QString& name)
{
    return registry.value(kRoot, reglayout::kUserKey, name);
}

bool readFlag(const platform::Registry& registry, const QString& name)
{
    const std::optional<RegistryValue> v = read(registry, name);
    if (!v)
        return false;
    if (v->type != RegistryType::Dword)
        throw Unreadable{};
    return v->number != 0;
}

QString readText(const platform::Registry& registry, const QString& name)
{
    const std::optional<RegistryValue> v = read(registry, name);
    if (!v)
        return {};
    if (v->type != RegistryType::Text)
        throw Unreadable{};
    return v->text;
}

} // namespace

LoginOptionsStore::LoginOptionsStore(platform::Registry& registry,
                                     platform::DataProtection& protection)
    : m_registry(registry), m_protection(protection)
{
}

RememberedLogin LoginOptionsStore::restore() const
{
    RememberedLogin result;
    try {
        m_registry.createKey(kRoot, reglayout::kUserKey);
        result.savePassword = readFlag(m_registry, reglayout::kSavePassword);
        if (result.savePassword) {
            result.userName = readText(m_registry, reglayout::kUserName);
            result.password = ReadRememberedPassword(m_registry, m_protection);
        }
        const QString lang = readText(m_registry, reglayout::kSaveLang);
        if (!lang.isEmpty()) {
            bool isNumber = false;
            const int index = lang.trimmed().toInt(&isNumber);
            if (!isNumber)
                throw Unreadable{};
            result.languageIndex = index;
        }
    } catch (const Unreadable&) {
    } catch (const platform::RegistryError&) {
    }
    return result;
}

void LoginOptionsStore::save(const LoginInput& input)
{
    try {
        m_registry.setValue(kRoot, reglayout::kUserKey, reglayout::kSavePassword,
                            RegistryValue::fromDword(input.rememberPassword ? 1 : 0));
        m_registry.setValue(kRoot, reglayout::kUserKey, reglayout::kSaveAutoDial,
                            RegistryValue::fromDword(input.autoDial ? 1 : 0));
        m_registry.setValue(kRoot, reglayout::kUserKey, reglayout::kSaveLang,
                            RegistryValue::fromText(QString::number(input.languageIndex)));
        if (!input.rememberPassword)
            return;
        m_registry.setValue(kRoot, reglayout::kUserKey, reglayout::kUserName,
                            RegistryValue::fromText(input.userName));
        WriteRememberedPassword(m_registry, m_protection, input.password);
    } catch (const platform::RegistryError&) {
    }
}

} // namespace lumvex
