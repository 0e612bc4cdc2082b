#include "productconfig.h"

#include "configcipher.h"
#include "configkey.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariantMap>

ProductConfig::ProductConfig()
    : Preview(false)
    , SupportLanguage {QStringLiteral("zh-cn")}
    , DefaultLanguage(QStringLiteral("zh-cn"))
    , PackageType(false)
{ }

void ProductConfig::load(const QString &cypherText)
{
    ConfigCipher cipher(qrvConfigKey);
    const QString json = cipher.decryptText(cypherText);
    parseJson(json.toUtf8());
}

void ProductConfig::parseJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return;
    const QVariantMap map = document.toVariant().toMap();
    const auto text = [&map](const char *key) {
        return map.value(QLatin1String(key)).toString();
    };
    const auto list = [&map](const char *key) {
        return map.value(QLatin1String(key)).toStringList();
    };
    const auto flag = [&map](const char *key) {
        return map.value(QLatin1String(key)).toBool();
    };

    I18nName.clear();
    const QVariantMap names = map.value(QStringLiteral("I18nName")).toMap();
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        I18nName.insert(it.key(), it.value().toString());
    ProductName = text("ProductName");
    ProductDisplayName = text("ProductDisplayName");
    SrcPath = text("SrcPath");
    OutputPath = text("OutputPath");
    InstallerSingleId = text("InstallerSingleId");
    InstallAppendPath = text("InstallAppendPath");
    StartMenuDir = text("StartMenuDir");
    LauncherExeName = text("LauncherExeName");
    Publisher = text("Publisher");
    WebSiteUrl = text("WebSiteUrl");
    ProtocolUrl = text("ProtocolUrl");
    PrivacyProtocolUrl = text("PrivacyProtocolUrl");
    ChildPrivacyProtocolUrl = text("ChildPrivacyProtocolUrl");
    LauncherVersion = text("LauncherVersion");
    EnvValue = text("EnvValue");
    Preview = flag("Preview");
    Region = text("Region");
    ReportUrl = text("ReportUrl");
    AppId = text("AppId");
    CPS = text("CPS");
    Channel = text("Channel");
    SubChannel = text("SubChannel");
    SupportLanguage = list("SupportLanguage");
    DefaultLanguage = text("DefaultLanguage");
    Copyright = text("Copyright");
    ExeCopyright = text("ExeCopyright");
    CompanyName = text("CompanyName");
    SignName = text("SignName");
    PrimaryGame = text("PrimaryGame");
    PackageType = flag("PackageType");
    ExeFileName = list("ExeFileName");

    qDebug() << "reportUrl: " << ReportUrl;
}
