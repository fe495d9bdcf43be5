#include "catalogue/savedselection.h"

#include "app/registrylayout.h"
#include "catalogue/linesort.h"
#include "catalogue/startupoptions.h"

namespace lumvex {

namespace {

QString ConversionMessage(const QString& text)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

} // namespace

ConversionError::ConversionError(const QString& text)
    : std::runtime_error(ConversionMessage(text).toStdString()), m_message(ConversionMessage(text))
{
}

std::optional<int> ParseSavedIndex(const QString& text)
{
    if (text.isEmpty() || text == QLatin1String("-1"))
        return std::nullopt;
    const auto value = ParseDecimalInt(text);
    if (!value)
        throw ConversionError(text);
    return *value;
}

QString ReadSavedIndexText(platform::Registry& registry, const QString& name)
{
    const auto user = platform::RegistryRoot::CurrentUser;
    if (registry.value(user, reglayout::kUserKey, name))
        return ReadRegistryText(registry, user, reglayout::kUserKey, name);
    return ReadRegistryText(registry, platform::RegistryRoot::LocalMachine, reglayout::kMachineKey,
                            name);
}

void WriteSavedIndexText(platform::Registry& registry, const QString& name, const QString& text)
{
    registry.setValue(platform::RegistryRoot::CurrentUser, reglayout::kUserKey, name,
                      platform::RegistryValue::fromText(text));
}

} // namespace lumvex
