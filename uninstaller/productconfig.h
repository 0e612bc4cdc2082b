#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// The product configuration carried at the tail of the executable. Fields are named after the
// record's JSON keys.
class ProductConfig
{
public:
    ProductConfig();

    // Deciphers the record's text with the build's configuration key and fills the fields.
    void load(const QString &cypherText);
    // Fills the fields from a JSON object; a document that does not parse changes nothing.
    void parseJson(const QByteArray &json);

    // The marker that opens the record at the executable's tail.
    static constexpr qint64 tailMarker() { return 123456789; }

    QMap<QString, QString> I18nName;
    QString ProductName;
    QString ProductDisplayName;
    QString SrcPath;
    QString OutputPath;
    QString InstallerSingleId;
    QString InstallAppendPath;
    QString StartMenuDir;
    QString LauncherExeName;
    QString Publisher;
    QString WebSiteUrl;
    QString ProtocolUrl;
    QString PrivacyProtocolUrl;
    QString ChildPrivacyProtocolUrl;
    QString LauncherVersion;
    QString EnvValue;
    bool Preview;
    QString Region;
    QString ReportUrl;
    QString AppId;
    QString CPS;
    QString Channel;
    QString SubChannel;
    QStringList SupportLanguage;
    QString DefaultLanguage;
    QString Copyright;
    QString ExeCopyright;
    QString CompanyName;
    QString SignName;
    QString PrimaryGame;
    bool PackageType;
    QStringList ExeFileName;
};
