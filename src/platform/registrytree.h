#pragma once

#include "platform/registry.h"

#include <QMap>
#include <QString>

namespace lumvex::platform {

// One root of the settings store held in memory: keys by path, each with its values.
// Lookups ignore letter case; a key or value keeps the spelling it was created with.
// The root key itself has the empty path and always exists. Shared by the simulated
// store and by the file-backed one (which loads and saves a tree per root).
class RegistryTree
{
public:
    struct Value
    {
        QString name; // spelling as first written
        RegistryValue data;
    };
    struct Key
    {
        QString path;                // components joined by "\", spelling as created
        QMap<QString, Value> values; // by CanonicalName
    };

    bool hasKey(const QString& key) const;
    // Creates the key and any missing parents; returns the key.
    Key& createKey(const QString& key);
    std::optional<RegistryValue> value(const QString& key, const QString& name) const;
    void setValue(const QString& key, const QString& name, const RegistryValue& value);
    bool deleteValue(const QString& key, const QString& name);

    // Every key, the root included, by CanonicalKey; for saving.
    const QMap<QString, Key>& keys() const { return m_keys; }

private:
    const Key* find(const QString& key) const;

    QMap<QString, Key> m_keys{{QString(), Key{}}};
};

} // namespace lumvex::platform
