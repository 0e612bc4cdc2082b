#include "uninstallerappmanager.h"

#include "datacenter.h"
#include "processsingleton.h"

#include <QApplication>
#include <QDebug>
#include <QFileInfo>
#include <QIcon>
#include <QSettings>

namespace {
QString executableFileName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}
} // namespace

UnInstallerAppManager *UnInstallerAppManager::instance()
{
    return processSingleton<UnInstallerAppManager>();
}

UnInstallerAppManager::UnInstallerAppManager(QObject *parent)
    : BaseAppManager(parent)
{ }

UnInstallerAppManager::~UnInstallerAppManager() = default;

bool UnInstallerAppManager::init()
{
    const bool loaded = loadResources();
    if (loaded)
        qInfo() << executableFileName() << " init success";
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icon/uninst.ico")));
    readLauncherConfig();
    return loaded;
}

bool UnInstallerAppManager::start()
{
    showMainWindow();
    return true;
}

bool UnInstallerAppManager::loadResources()
{
    loadTranslator();
    return true;
}

void UnInstallerAppManager::loadTranslator() { }

void UnInstallerAppManager::readLauncherConfig()
{
    QSettings ini(QCoreApplication::applicationDirPath() + QStringLiteral("/config.ini"),
                  QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("launcher"));
    DataCenter *dc = DataCenter::instance();
    dc->installDir = QCoreApplication::applicationDirPath();
    dc->gameInstallPath = ini.value(QStringLiteral("game_install_path")).toString();
    dc->gameStartName = ini.value(QStringLiteral("game_start_name")).toString();
}

void UnInstallerAppManager::showMainWindow() { }

void UnInstallerAppManager::releaseWindows() { }

void UnInstallerAppManager::onSingleReceivedAppMessage(QString msg)
{
    Q_UNUSED(msg)
}

void UnInstallerAppManager::onExitApp()
{
    qInfo() << executableFileName() << " quit";
    releaseWindows();
    if (m_application)
        QCoreApplication::quit();
}

void UnInstallerAppManager::onExitDelete()
{
    onExitApp();
}
