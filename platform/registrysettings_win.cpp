#include "registrysettings.h"

#include <QSettings>

namespace {

// QSettings separates subkeys with slashes and takes a backslash in a name as a literal slash of
// the registry; subkey paths here are written with backslashes.
QString settingsPath(const QString &subKeyPath)
{
    return QString(subKeyPath).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

} // namespace

RegistrySettings::RegistrySettings(const QString &keyPath)
    : m_settings(new QSettings(keyPath, QSettings::Registry64Format))
{ }

RegistrySettings::~RegistrySettings() = default;

QString RegistrySettings::hiveDirectory()
{
    return QString();
}

QVariant RegistrySettings::value(const QString &name, const QVariant &defaultValue) const
{
    return m_settings->value(name, defaultValue);
}

void RegistrySettings::setValue(const QString &name, const QVariant &value)
{
    m_settings->setValue(name, value);
}

bool RegistrySettings::contains(const QString &name) const
{
    return m_settings->contains(name);
}

void RegistrySettings::remove(const QString &name)
{
    m_settings->remove(settingsPath(name));
}

void RegistrySettings::clear()
{
    m_settings->clear();
}

QStringList RegistrySettings::childGroups() const
{
    return m_settings->childGroups();
}

QStringList RegistrySettings::childKeys() const
{
    return m_settings->childKeys();
}

void RegistrySettings::beginGroup(const QString &subKey)
{
    m_settings->beginGroup(settingsPath(subKey));
    m_groupDepths.append(1);
}

void RegistrySettings::endGroup()
{
    if (m_groupDepths.isEmpty())
        return;
    m_groupDepths.removeLast();
    m_settings->endGroup();
}

void RegistrySettings::sync()
{
    m_settings->sync();
}
