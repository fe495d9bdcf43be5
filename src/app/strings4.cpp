/*
 * Reads and writes typed registry values through a cursor made of a root, an open key and a
 * selected value name. OpenKey builds the full path and records whether that key is open,
 * SelectValue sets the name, and the read and write methods then work on the pair. With no open
 * key, reads give empty defaults while writes throw RegistryError. The two free functions at the
 * end drive the same cursor to the program's user and machine keys.
 */
#include "app/strings4.h"

#include "app/registrylayout.h"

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

Strings4Ptr strings4::create(platform::Registry& registry)
{
    return Strings4Ptr(new strings4(registry));
}

void strings4::SetRoot(RegistryRoot root)
{
    // An open state found under one root says nothing about another, so a change of root needs a
    // new OpenKey; setting the same root again keeps the key open.
    if (root != f_root)
        m_open = false;
    f_root = root;
}

void strings4::SetPrefix(const QString& prefix)
{
    // Takes effect at the next OpenKey; a path that is already open keeps the prefix it was built
    // with.
    f_prekey = prefix;
}

void strings4::OpenKey(const QString& path, bool create)
{
    f_key = path;
    // Cleared before the registry is asked, so a call that throws leaves the key closed.
    m_open = false;
    QString full = f_prekey;
    // With the prefix "A", both "B" and "\B" open "A\B", and an empty path opens the prefix
    // itself.
    if (!path.isEmpty())
        full += kSeparator + (path.startsWith(kSeparator) ? path.mid(1) : path);
    m_openPath = full;
    m_open = create ? f_reg.createKey(f_root, full) : f_reg.keyExists(f_root, full);
}

bool strings4::CreateKey(const QString& path)
{
    // A path with a leading separator, or one given while no key is open, is passed on as it
    // stands, without f_prekey; otherwise it is taken as lying below the open key.
    const QString full =
        path.startsWith(kSeparator) || !m_open ? path : m_openPath + kSeparator + path;
    return f_reg.createKey(f_root, full);
}

void strings4::SelectValue(const QString& name)
{
    f_name = name;
}

std::optional<RegistryValue> strings4::selected() const
{
    if (!m_open)
        return std::nullopt;
    return f_reg.value(f_root, m_openPath, f_name);
}

QString strings4::ReadText(bool keep)
{
    const auto value = selected();
    // An absent value reads as empty text, but one of another type throws.
    if (value && value->type != RegistryType::Text)
        wrongType(f_name);
    return Result(value ? value->text : QString(), keep);
}

bool strings4::ReadFlag()
{
    return ReadNumber() != 0;
}

int strings4::ReadNumber()
{
    const auto value = selected();
    if (!value)
        return 0;
    if (value->type != RegistryType::Dword)
        wrongType(f_name);
    return static_cast<int>(value->number);
}

void strings4::requireOpen() const
{
    if (!m_open)
        throw RegistryError(QStringLiteral("failed to set data for '%1': the key is not open")
                                .arg(f_name)
                                .toStdString());
}

void strings4::WriteText(const QString& text)
{
    requireOpen();
    f_reg.setValue(f_root, m_openPath, f_name, RegistryValue::fromText(text));
}

void strings4::WriteFlag(bool value)
{
    requireOpen();
    f_reg.setValue(f_root, m_openPath, f_name, RegistryValue::fromDword(value ? 1 : 0));
}

bool strings4::HasValue(const QString& name) const
{
    return m_open && f_reg.value(f_root, m_openPath, name).has_value();
}

void OpenUserKey(strings4& s)
{
    s.SetRoot(RegistryRoot::CurrentUser);
    s.OpenKey(reglayout::kUserKey, true);
}

void OpenMachineKey(strings4& s)
{
    s.SetRoot(RegistryRoot::LocalMachine);
    s.OpenKey(reglayout::kMachineParentKey, true);
    // CreateKey works relative to the open key, so the parent has to be opened first.
    s.CreateKey(reglayout::kMachineSubKey);
    s.OpenKey(reglayout::kMachineKey, true);
}

} // namespace lumvex
