#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

namespace lumvex::platform {

// The program's settings store: two roots, each a tree of keys holding typed values.
//
// Contract:
// - Key paths use "\" between components; leading, trailing and doubled separators are
//   ignored, so "\SOFTWARE\x" and "SOFTWARE\x\" name the same key. Key components and
//   value names are matched without regard to letter case; the spelling used when a key
//   or value was first created is kept.
// - A value has one type: text (REG_SZ), 32-bit number (REG_DWORD) or bytes (REG_BINARY).
//   Writing a value replaces its type too.
// - Reads of a missing key or value give std::nullopt; so do reads of a root that cannot
//   be read at all. Writes to a key that does not exist create it (and its parents). A
//   write that cannot be stored throws RegistryError and leaves the stored state as it was.
// - The empty value name is the key's default value.
enum class RegistryRoot { CurrentUser, LocalMachine };

enum class RegistryType { Text, Dword, Binary };

struct RegistryValue
{
    RegistryType type = RegistryType::Text;
    QString text;       // Text
    quint32 number = 0; // Dword
    QByteArray bytes;   // Binary

    static RegistryValue fromText(const QString& t) { return {RegistryType::Text, t, 0, {}}; }
    static RegistryValue fromDword(quint32 n) { return {RegistryType::Dword, {}, n, {}}; }
    static RegistryValue fromBinary(const QByteArray& b)
    {
        return {RegistryType::Binary, {}, 0, b};
    }
    bool operator==(const RegistryValue&) const = default;
};

class RegistryError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class Registry
{
public:
    virtual ~Registry() = default;

    virtual bool keyExists(RegistryRoot root, const QString& key) const = 0;
    // Creates the key and its parents; false when the root cannot be written.
    virtual bool createKey(RegistryRoot root, const QString& key) = 0;
    virtual std::optional<RegistryValue> value(RegistryRoot root, const QString& key,
                                               const QString& name) const = 0;
    virtual void setValue(RegistryRoot root, const QString& key, const QString& name,
                          const RegistryValue& value) = 0;
    // True when a value was removed.
    virtual bool deleteValue(RegistryRoot root, const QString& key, const QString& name) = 0;
};

// Splits a key path into its non-empty components.
QStringList KeyComponents(const QString& key);
// The lookup form of a value name or key component: case-folded.
QString CanonicalName(const QString& name);
// The lookup form of a key path: its components case-folded, joined by "\".
QString CanonicalKey(const QString& key);

} // namespace lumvex::platform
