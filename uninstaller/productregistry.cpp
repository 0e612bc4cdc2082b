#include "productregistry.h"

ProductRegistry::ProductRegistry() = default;

// Placeholders until the registry names land.
QString ProductRegistry::deviceId() const
{
    return QString();
}

QString ProductRegistry::gameDeviceId() const
{
    return QString();
}

QString ProductRegistry::deviceFingerprint() const
{
    return QString();
}
