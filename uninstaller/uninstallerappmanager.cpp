#include "uninstallerappmanager.h"

#include "datacenter.h"
#include "heldfolder.h"
#include "mainwindow.h"
#include "nofollowfile.h"
#include "processsingleton.h"
#include "registrysettings.h"
#include "registryremoval.h"
#include "reporter.h"
#include "selfdeletionscript.h"
#include "shellexecute.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QSettings>
#include <QTextStream>
#include <QTranslator>

#include <string>

namespace {
QString executableFileName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

// The game folders that still stand: one the engine removed needs no line in the script, which
// would only remove by its path text what takes that name in the meantime.
QStringList standingPaths(const QStringList &paths)
{
    QStringList standing;
    for (const QString &path : paths) {
        if (HeldFolder::open(path).kind() != HeldFolder::Missing)
            standing << path;
    }
    return standing;
}
} // namespace

UnInstallerAppManager *UnInstallerAppManager::instance()
{
    return processSingleton<UnInstallerAppManager>();
}

UnInstallerAppManager::UnInstallerAppManager(QObject *parent)
    : BaseAppManager(parent)
    , m_mainWindow(nullptr)
    , m_reporter(nullptr)
{ }

UnInstallerAppManager::~UnInstallerAppManager()
{
    delete m_mainWindow;
    delete m_reporter;
}

Reporter *UnInstallerAppManager::reporter()
{
    if (!m_reporter)
        m_reporter = new Reporter(this);
    return m_reporter;
}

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

    QFile sheet(QStringLiteral(":/qss/app.css"));
    if (!sheet.open(QIODevice::ReadOnly))
        return true;
    const QByteArray bytes = sheet.readAll();
    const int end = bytes.indexOf('\0');
    qApp->setStyleSheet(QString::fromLatin1(end < 0 ? bytes : bytes.left(end)));
    sheet.close();
    return true;
}

void UnInstallerAppManager::loadTranslator()
{
    // Serves for the rest of the process.
    auto *translator = new QTranslator;
    DataCenter *dc = DataCenter::instance();
    const RegistrySettings productKey(dc->productRegistry()->productKeyPath());
    const QString language = productKey.value(QStringLiteral("language")).toString();
    dc->languageOperator()->loadLanguage(translator, language);
    QCoreApplication::installTranslator(translator);
    QApplication::setFont(dc->languageOperator()->languageFont());
}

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

void UnInstallerAppManager::showMainWindow()
{
    if (!m_mainWindow) {
        m_mainWindow = new MainWindow;
        connect(m_mainWindow, &MainWindow::exitApp, this, &UnInstallerAppManager::onExitApp);
        connect(m_mainWindow, &MainWindow::exitDelete, this, &UnInstallerAppManager::onExitDelete);
    }
    m_mainWindow->show();
}

void UnInstallerAppManager::releaseWindows()
{
    if (m_mainWindow) {
        delete m_mainWindow;
        m_mainWindow = nullptr;
    }
    if (m_reporter) {
        // Waits up to 500 ms for a batch still in flight.
        delete m_reporter;
        m_reporter = nullptr;
    }
}

void UnInstallerAppManager::onSingleReceivedAppMessage(QString msg)
{
    if (msg != QLatin1String("raise_window_noop"))
        return;
    if (!m_mainWindow)
        return;
    m_mainWindow->setWindowState(m_mainWindow->windowState() & ~Qt::WindowMinimized);
    // Changing the flags hides the window; passing through stay-on-top brings it in front of
    // every other window without leaving it on top.
    m_mainWindow->setWindowFlags(m_mainWindow->windowFlags() | Qt::WindowStaysOnTopHint);
    m_mainWindow->show();
    m_mainWindow->setWindowFlags(m_mainWindow->windowFlags() & ~Qt::WindowStaysOnTopHint);
    m_mainWindow->show();
    m_mainWindow->showMessage(tr("title_tip"), tr("message_uninstaller_is_running"));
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

    DataCenter *dc = DataCenter::instance();
    // Read before the product key may be cleared below.
    const QStringList gamePaths = dc->productRegistry()->gameInstallPaths();
    QDir installDir(dc->installDir);
    installDir.setFilter(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
    installDir.setSorting(QDir::Unsorted);
    const QStringList entries = installDir.entryList();

    if (dc->ifDeleteUserData == QLatin1String("true")) {
        // Reports sent after the engine removed the key can have written the device id back.
        const QString keyPath = dc->productRegistry()->productKeyPath();
        qDebug() << "launcherRegPath: " << keyPath;
        RegistryRemoval::clearRegistryKey(keyPath);
    }

    // The script is written and started by the installation folder's final path, so that
    // "%~dp0" names the folder where it really lies: started through a link, its RD /S /Q would
    // remove the link alone. A folder whose final path cannot be read is named as given, and the
    // guard refuses it whole.
    const HeldFolder install = HeldFolder::openAnchor(dc->installDir);
    const QString finalDir = install.finalPath();
    const QString folder = finalDir.isEmpty() ? dc->installDir : finalDir;
    const QString scriptPath = folder + QStringLiteral("/del.bat");
    qDebug() << "del.bat path: " << scriptPath;
    // The script names its own folder between double quotes ("%~dp0").
    if (!SelfDeletionScript::canQuote(folder)) {
        qWarning() << "No del.bat: the installation directory cannot be quoted in it:" << folder;
        return;
    }
    // Another process of the user may have planted a link or a hard link at that name, or put
    // a link in place of a folder above it; the script is a file of its own, made in the
    // installation folder held open, never written through a link.
    const NoFollowFile::Opened created
        = NoFollowFile::createNew(install, QStringLiteral("del.bat"));
    QFile file(scriptPath);
    if (created.descriptor < 0
        || !file.open(created.descriptor, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        qWarning() << "Failed to open file: " << scriptPath
                   << (created.descriptor < 0 ? created.reason : file.errorString());
        return;
    }
    qDebug() << "File opened successfully";
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    const bool fullDeletion
        = SelfDeletionScript::isFullDeletion(folder, entries, dc->ifDeleteGame);
    SelfDeletionScript::write(stream, fullDeletion, dc->ifDeleteGame == QLatin1String("true"),
                              standingPaths(gamePaths), dc->installDir);
    // The stream writes its buffer out as the file closes.
    file.close();

    const std::wstring script = scriptPath.toStdWString();
    ShellExecuteW(nullptr, L"open", script.c_str(), nullptr, nullptr, SW_HIDE);
}
