#include "productregistry.h"

#include "datacenter.h"
#include "registrysettings.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QSysInfo>
#include <QUuid>

namespace {

const QString sdkKeyPath = QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\TavrinSDK");
const QString deviceIdValue = QStringLiteral("QRVDeviceId");

// The installer names every environment but production in the autostart and URL-protocol
// names, but leaves "pre" out of the key path and the uninstall entry: "pre" shares the
// production key.
bool marksEnvironment(const ProductConfig &config)
{
    return config.EnvValue != QLatin1String("production");
}

bool keysEnvironment(const ProductConfig &config)
{
    return marksEnvironment(config) && config.EnvValue != QLatin1String("pre");
}

ProductConfig currentConfig()
{
    return DataCenter::instance()->config;
}

// A standalone package names its game and app after the channel.
QString gamePiece(const ProductConfig &config, QChar sep)
{
    if (!config.PackageType)
        return QString();
    return sep + config.PrimaryGame + sep + config.AppId;
}

QString packageName(const ProductConfig &config)
{
    QString name = config.ProductName;
    if (config.PackageType)
        name += QStringLiteral("_standalone");
    return name + QLatin1Char('_') + config.Channel + QLatin1Char('_') + config.SubChannel;
}

QString sdkValue(const QString &name)
{
    const RegistrySettings key(sdkKeyPath);
    return key.value(name).toString();
}

} // namespace

ProductRegistry::ProductRegistry() = default;

QString ProductRegistry::productKeyPath() const
{
    const ProductConfig config = currentConfig();
    const QChar sep = QLatin1Char('\\');
    QString path = QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE");
    path += sep + config.CompanyName + sep + config.ProductName;
    if (keysEnvironment(config))
        path += sep + config.EnvValue;
    if (config.PackageType)
        path += QStringLiteral("\\standalone");
    path += sep + config.Channel + QLatin1Char('_') + config.SubChannel;
    path += gamePiece(config, sep);
    return path;
}

QString ProductRegistry::runValueName() const
{
    const ProductConfig config = currentConfig();
    QString name = packageName(config) + gamePiece(config, QLatin1Char('_'));
    if (marksEnvironment(config))
        name += QLatin1Char('_') + config.EnvValue;
    return name;
}

QString ProductRegistry::uninstallKeyName() const
{
    const ProductConfig config = currentConfig();
    QString name = packageName(config);
    if (!config.PackageType)
        name += QLatin1Char('_') + config.Region;
    name += gamePiece(config, QLatin1Char('_'));
    if (keysEnvironment(config))
        name += QLatin1Char('_') + config.EnvValue;
    return name;
}

QString ProductRegistry::schemaName() const
{
    const ProductConfig config = currentConfig();
    const QChar sep = QLatin1Char('-');
    QString name = QStringLiteral("QRV");
    name += sep + config.Region;
    name += sep + config.Channel + sep + config.SubChannel;
    name += gamePiece(config, sep);
    if (marksEnvironment(config))
        name += sep + config.EnvValue;
    name.replace(QLatin1Char('_'), sep);
    qDebug() << "Schema: " << name;
    return name;
}

QStringList ProductRegistry::gameInstallPaths() const
{
    const QString keyPath = productKeyPath();
    qDebug() << "launcher: " << keyPath;
    RegistrySettings key(keyPath);
    QStringList paths;
    const QStringList games = key.childGroups();
    for (const QString &game : games) {
        qDebug() << "key: " << game;
        key.beginGroup(game);
        const QString path = key.value(QStringLiteral("GameInstallPath")).toString();
        key.endGroup();
        qDebug() << "gameInstallPath: " << path;
        if (!path.isEmpty())
            paths.append(QDir::toNativeSeparators(path));
    }
    return paths;
}

QString ProductRegistry::deviceId() const
{
    const QString sdkId = gameDeviceId();
    if (!sdkId.isEmpty())
        return sdkId;
    RegistrySettings key(productKeyPath());
    const QString stored = key.value(deviceIdValue).toString();
    if (!stored.isEmpty())
        return stored;
    // A failed write goes unnoticed; the next call then simply makes another id.
    const QString id = newDeviceId();
    key.setValue(deviceIdValue, id);
    return id;
}

QString ProductRegistry::gameDeviceId() const
{
    return sdkValue(QStringLiteral("TAVRINSDK_DEVICE_ID"));
}

QString ProductRegistry::deviceFingerprint() const
{
    return sdkValue(QStringLiteral("TAVRINSDK_DEVICE_FP"));
}

QString ProductRegistry::newDeviceId() const
{
    QString base = QString::fromLatin1(QSysInfo::machineUniqueId());
    if (base.isEmpty())
        base = QUuid::createUuid().toString(QUuid::WithoutBraces);
    base.remove(QLatin1Char('-'));
    return base + QString::number(QDateTime::currentDateTime().toMSecsSinceEpoch());
}
