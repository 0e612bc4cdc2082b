#pragma once

#include <QString>

// The product's registry names, game directories and device ids. It keeps no state: every
// call derives its paths from the data centre's configuration and opens its own key.
class ProductRegistry
{
public:
    ProductRegistry();

    QString deviceId() const;
    QString gameDeviceId() const;
    QString deviceFingerprint() const;
};
