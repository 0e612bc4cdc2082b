#include "datacenter.h"
#include "debuglog.h"
#include "uninstallerappmanager.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    qputenv("QT_SCALE_FACTOR", "1.000000001");
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);

    const QString singleId = DataCenter::instance()->config.InstallerSingleId;

    UnInstallerAppManager *manager = UnInstallerAppManager::instance();
    if (!manager->createApplication(argc, argv, singleId))
        return 0;

    if (QCoreApplication::arguments().contains(QStringLiteral("--debug")))
        startDebugLog(QStringLiteral("output.txt"));

    QGuiApplication::setQuitOnLastWindowClosed(true);
    const ProductConfig config = DataCenter::instance()->config;
    QCoreApplication::setOrganizationName(config.CompanyName);
    QCoreApplication::setApplicationName(config.ProductName);

    BaseAppManager *base = manager;
    if (!base->init())
        return 0;
    if (!manager->start())
        return 0;
    return QApplication::exec();
}
