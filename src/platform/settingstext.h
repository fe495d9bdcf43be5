#pragma once

#include "common/workingtext.h"
#include "platform/registry.h"

#include <memory>

namespace lumvex {

class SettingsText;
using SettingsTextPtr = std::shared_ptr<SettingsText>;

// The text utility object with access to the settings store: the object features make
// for one job that reads or writes a group of settings.
//
// It keeps one key open at a time. OpenKey never reports whether the key could be opened:
// when it could not, reads find nothing and writes throw platform::RegistryError.
//
// Typed reads follow the store's types strictly: ReadText wants text (REG_SZ); ReadFlag and
// ReadNumber want a 32-bit number (REG_DWORD). A value that exists with another type
// throws platform::RegistryError; a missing value reads as "", false or 0.
class SettingsText final : public WorkingText
{
public:
    // A new object: empty working text, the current-user root, no prefix, no key open.
    static SettingsTextPtr create(platform::Registry& registry);

    // Selects the root; a key open under the previous root is closed.
    void SetRoot(platform::RegistryRoot root);
    // The prefix put before every key path that OpenKey opens (empty by default).
    void SetPrefix(const QString& prefix);
    // Closes the open key, then opens prefix + "\" + path (one leading "\" of path
    // removed), or the prefix's own key when path is empty. Paths always start at the
    // root. With create, missing keys (and their parents) are created.
    void OpenKey(const QString& path, bool create);
    // Creates a key and reports whether it exists afterwards: a path starting with "\"
    // counts from the root, any other from the open key (from the root when none is open).
    // The open key stays open.
    bool CreateKey(const QString& path);
    // Selects the value the reads and writes act on; "" is the key's default value.
    void SelectValue(const QString& name);

    QString ReadText(bool keep);
    bool ReadFlag();
    int ReadNumber(); // the stored 32 bits as a signed number
    void WriteText(const QString& text);
    void WriteFlag(bool value); // a number, 1 or 0
    // Whether a value of that name exists in the open key.
    bool HasValue(const QString& name) const;

private:
    explicit SettingsText(platform::Registry& registry) : m_registry(registry) {}

    std::optional<platform::RegistryValue> selected() const;
    void requireOpen() const;

    platform::Registry& m_registry;
    platform::RegistryRoot m_root = platform::RegistryRoot::CurrentUser;
    QString m_prefix;    // key prefix
    QString m_key;       // key path below the prefix, as last given to OpenKey
    QString m_valueName; // selected value name

    bool m_open = false; // whether the last OpenKey opened its key
    QString m_openPath;  // the key that is open, from the root
};

// The two keys of the program's own settings, opened (and created when missing) the way
// every reader and writer opens them.
void OpenUserKey(SettingsText& s);    // "Software\lumvexsoftclient", current user
void OpenMachineKey(SettingsText& s); // "SOFTWARE\lumvexsoftclient", local machine

// Single reads of the settings store with the same typing rules: a missing value reads as
// empty text or false; a value of another type throws platform::RegistryError.
QString ReadRegistryText(const platform::Registry& registry, platform::RegistryRoot root,
                         const QString& key, const QString& name);
bool ReadRegistryFlag(const platform::Registry& registry, platform::RegistryRoot root,
                      const QString& key, const QString& name);

} // namespace lumvex
