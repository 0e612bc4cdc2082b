#pragma once

#include <QString>

// The uninstaller's removals from the registry. Each names a key of its own: a removal that
// names none (and so would empty the key above) is refused and logged.
class RegistryRemoval
{
public:
    // Removes the subkey or value `name` of the registry key `keyPath` with everything below
    // it. Refused when `name` is empty: that would empty the whole key.
    static bool removeRegistryKey(const QString &keyPath, const QString &name);
    // Removes every value and subkey of `keyPath` and the key itself. Refused when the key's
    // own name (its last backslash-separated part) is empty: that names its parent.
    static bool clearRegistryKey(const QString &keyPath);
};
