#include "registrysettings.h"

#include <QSettings>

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
    m_settings->remove(name);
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
    m_settings->beginGroup(subKey);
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
