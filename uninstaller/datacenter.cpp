#include "datacenter.h"

#include "processsingleton.h"
#include "registrysettings.h"
#include "tailrecord.h"

DataCenter *DataCenter::instance()
{
    return processSingleton<DataCenter>();
}

DataCenter::DataCenter(QObject *parent)
    : QObject(parent)
    , retryTimes(0)
{
    ifDeleteGame = QStringLiteral("false");
    ifDeleteUserData = QStringLiteral("true");
    ReadConfig();
    m_languageOperator.setSupportLanguages(config.SupportLanguage);
    m_languageOperator.setDefaultLanguage(config.DefaultLanguage);
}

DataCenter::~DataCenter() = default;

void DataCenter::ReadConfig()
{
    readConfigRecord(executablePath(), config);
}

QString DataCenter::i18nName() const
{
    return config.I18nName.value(currentLanguage());
}

QString DataCenter::currentLanguage() const
{
    return m_languageOperator.currentLanguage();
}

LanguageOperator *DataCenter::languageOperator()
{
    return &m_languageOperator;
}

QString DataCenter::defaultProductName() const
{
    if (config.Region == QLatin1String("cn"))
        return QStringLiteral("塔维林启动器");
    return QStringLiteral("Quorvane");
}

ProductRegistry *DataCenter::productRegistry()
{
    return &m_productRegistry;
}

QString DataCenter::installSource() const
{
    const RegistrySettings key(m_productRegistry.productKeyPath());
    return key.value(QStringLiteral("Source")).toString();
}

QString DataCenter::startMenuDir() const
{
    if (!config.StartMenuDir.isEmpty())
        return config.StartMenuDir;
    return defaultProductName();
}

QString DataCenter::launcherDisplayName() const
{
    if (config.PackageType)
        return i18nName();
    return defaultProductName();
}
