#pragma once

#include <QString>
#include <QStringList>

// The product's registry names, game directories and device ids. It keeps no state: every
// call derives its paths from the data centre's configuration and opens its own key, so any
// thread may call it.
//
// The names must match, character for character, what the launcher's installer wrote.
class ProductRegistry
{
public:
    ProductRegistry();

    // Full path of the product key, "HKEY_CURRENT_USER\SOFTWARE\...".
    QString productKeyPath() const;
    // Name of the product's value under the current user's autostart key.
    QString runValueName() const;
    // Name of the product's subkey under the local machine's uninstall key.
    QString uninstallKeyName() const;
    // Name of the product's URL-protocol key under "HKEY_CURRENT_USER\SOFTWARE\Classes".
    QString schemaName() const;

    // The games' installation directories recorded under the product key, in native separators.
    QStringList gameInstallPaths() const;

    // The device SDK's id when it has one, else the product's own, made and stored when missing.
    QString deviceId() const;
    QString gameDeviceId() const;
    QString deviceFingerprint() const;
    QString newDeviceId() const;
};
