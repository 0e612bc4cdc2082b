#include "registryremoval.h"

#include "registrysettings.h"

#include <QDebug>
#include <QStringList>

bool RegistryRemoval::removeRegistryKey(const QString &keyPath, const QString &name)
{
    if (name.isEmpty()) {
        qWarning() << "Registry removal refused, empty name under:" << keyPath;
        return false;
    }
    RegistrySettings key(keyPath);
    key.remove(name);
    return true;
}

bool RegistryRemoval::clearRegistryKey(const QString &keyPath)
{
    if (keyPath.split(QLatin1Char('\\')).constLast().isEmpty()) {
        qWarning() << "Registry removal refused, no key name in:" << keyPath;
        return false;
    }
    RegistrySettings key(keyPath);
    key.clear();
    key.remove(QString());
    return true;
}
