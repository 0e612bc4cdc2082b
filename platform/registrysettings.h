#pragma once

#include <QScopedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

class QSettings;

// One registry key, opened by its full path ("HKEY_CURRENT_USER\SOFTWARE\..."), always on the
// 64-bit view. On Windows this is QSettings in Registry64Format; elsewhere each hive is an INI
// file in the directory named by QRV_REGISTRY_DIR and the key's path maps onto settings groups.
class RegistrySettings
{
public:
    explicit RegistrySettings(const QString &keyPath);
    ~RegistrySettings();

    RegistrySettings(const RegistrySettings &) = delete;
    RegistrySettings &operator=(const RegistrySettings &) = delete;

    QVariant value(const QString &name, const QVariant &defaultValue = QVariant()) const;
    void setValue(const QString &name, const QVariant &value);
    bool contains(const QString &name) const;

    // Removes the value or subkey `name`. An empty name removes everything below the key; the
    // emptied key itself stays on Windows but goes in the stand-in, whose hive files cannot hold
    // an empty key, so callers that want it gone use clear().
    void remove(const QString &name);
    // Removes every value and subkey of this key and, at the latest when this object is
    // destroyed, the key itself; nothing outside it.
    void clear();

    QStringList childGroups() const;
    QStringList childKeys() const;

    // Navigation below the opened key, with backslash-separated subkey paths.
    void beginGroup(const QString &subKey);
    void endGroup();

    void sync();

    // The directory holding the hive files of the stand-in (empty on Windows).
    static QString hiveDirectory();

private:
    QScopedPointer<QSettings> m_settings;
    int m_baseDepth = 0;
    QList<int> m_groupDepths;
};
