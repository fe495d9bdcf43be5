/*
 * Reduces key paths and value names to one lookup form, so that different spellings meet at the
 * same entry.
 */
#include "platform/registry.h"

namespace lumvex::platform {

QStringList KeyComponents(const QString& key)
{
    return key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

QString CanonicalName(const QString& name)
{
    return name.toCaseFolded();
}

QString CanonicalKey(const QString& key)
{
    return KeyComponents(key).join(QLatin1Char('\\')).toCaseFolded();
}

} // namespace lumvex::platform
