/*
 * Gives typed access to one registry key at a time, using a root, a prefix and a selected value
 * name kept in the object. Callers choose the root and prefix, call OpenKey, then SelectValue, and
 * then read or write. OpenKey stores the full path and whether it opened. Reads go through
 * selected(), and writes through requireOpen(), so a closed key gives defaults on reading and an
 * exception on writing. The free functions at the end open the program's own keys or read a single
 * value without such an object.
 */
#include "platform/settingstext.h"

#include "common/registrylayout.h"

namespace lumvex {

using platform::RegistryError;
using platform::RegistryRoot;
using platform::RegistryType;
using platform::RegistryValue;

namespace {

constexpr QChar kSeparator = QLatin1Char('\\');

[[noreturn]] void wrongType(const QString& name)
{
    throw RegistryError(QStringLiteral("invalid data type for '%1'").arg(name).toStdString());
}

} // namespace

SettingsTextPtr SettingsText::create(platform::Registry& registry)
{
    return SettingsTextPtr(new SettingsText(registry));
}

void SettingsText::SetRoot(RegistryRoot root)
{
    // Setting the same root again keeps the key open. After a real change m_openPath still holds
    // the old path, which is why m_open must be checked before that path is used for a value.
    if (root != m_root)
        m_open = false;
    m_root = root;
}

void SettingsText::SetPrefix(const QString& prefix)
{
    // Takes effect at the next OpenKey; the path of a key already open was built with the earlier
    // prefix.
    m_prefix = prefix;
}

void SettingsText::OpenKey(const QString& path, bool create)
{
    m_key = path;
    // Cleared before the store is called, so that an exception from it leaves the object closed
    // instead of marked open on a path that did not open.
    m_open = false;
    QString full = m_prefix;
    // With prefix "A", both "B\C" and "\B\C" give "A\B\C". With an empty prefix, "B" gives "\B".
    if (!path.isEmpty())
        full += kSeparator + (path.startsWith(kSeparator) ? path.mid(1) : path);
    m_openPath = full;
    m_open = create ? m_registry.createKey(m_root, full) : m_registry.keyExists(m_root, full);
}

bool SettingsText::CreateKey(const QString& path)
{
    // With "A" open, "B" becomes "A\B", while "\B" is passed on as it stands. The prefix is not
    // added here; it counts only as part of m_openPath.
    const QString full =
        path.startsWith(kSeparator) || !m_open ? path : m_openPath + kSeparator + path;
    return m_registry.createKey(m_root, full);
}

void SettingsText::SelectValue(const QString& name)
{
    m_valueName = name;
}

std::optional<RegistryValue> SettingsText::selected() const
{
    // A closed key and a missing value both come back as nothing, so the typed reads treat them
    // alike.
    if (!m_open)
        return std::nullopt;
    return m_registry.value(m_root, m_openPath, m_valueName);
}

QString SettingsText::ReadText(bool keep)
{
    const auto value = selected();
    if (value && value->type != RegistryType::Text)
        wrongType(m_valueName);
    return Result(value ? value->text : QString(), keep);
}

bool SettingsText::ReadFlag()
{
    // Any non-zero number is true, and ReadNumber's type check applies here too.
    return ReadNumber() != 0;
}

int SettingsText::ReadNumber()
{
    const auto value = selected();
    if (!value)
        return 0;
    if (value->type != RegistryType::Dword)
        wrongType(m_valueName);
    // Values from 0x80000000 up turn negative: 0xFFFFFFFF reads as -1.
    return static_cast<int>(value->number);
}

void SettingsText::requireOpen() const
{
    if (!m_open)
        throw RegistryError(QStringLiteral("failed to set data for '%1': the key is not open")
                                .arg(m_valueName)
                                .toStdString());
}

void SettingsText::WriteText(const QString& text)
{
    requireOpen();
    m_registry.setValue(m_root, m_openPath, m_valueName, RegistryValue::fromText(text));
}

void SettingsText::WriteFlag(bool value)
{
    requireOpen();
    m_registry.setValue(m_root, m_openPath, m_valueName, RegistryValue::fromDword(value ? 1 : 0));
}

bool SettingsText::HasValue(const QString& name) const
{
    return m_open && m_registry.value(m_root, m_openPath, name).has_value();
}

void OpenUserKey(SettingsText& s)
{
    s.SetRoot(RegistryRoot::CurrentUser);
    s.OpenKey(reglayout::kUserKey, true);
}

void OpenMachineKey(SettingsText& s)
{
    // The order matters: CreateKey builds a relative path on the open key, so the parent has to be
    // open first. CreateKey leaves the parent open, hence the last OpenKey, which moves on to the
    // program's key.
    s.SetRoot(RegistryRoot::LocalMachine);
    s.OpenKey(reglayout::kMachineParentKey, true);
    s.CreateKey(reglayout::kMachineSubKey);
    s.OpenKey(reglayout::kMachineKey, true);
}

QString ReadRegistryText(const platform::Registry& registry, RegistryRoot root, const QString& key,
                         const QString& name)
{
    const auto value = registry.value(root, key, name);
    if (!value)
        return {};
    if (value->type != RegistryType::Text)
        throw RegistryError("value " + name.toStdString() + " is not text");
    return value->text;
}

bool ReadRegistryFlag(const platform::Registry& registry, RegistryRoot root, const QString& key,
                      const QString& name)
{
    const auto value = registry.value(root, key, name);
    if (!value)
        return false;
    if (value->type != RegistryType::Dword)
        throw RegistryError("value " + name.toStdString() + " is not a number");
    return value->number != 0;
}

} // namespace lumvex
