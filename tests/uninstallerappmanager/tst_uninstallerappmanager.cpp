#include "datacenter.h"
#include "logcapture.h"
#include "mainwindow.h"
#include "registrysettings.h"
#include "stampedinstall.h"
#include "testsandbox.h"
#include "uninstallerappmanager.h"
#include "uninstallmessagebox.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

namespace {
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class tst_UnInstallerAppManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void initInstallsTheResources();
    void initReadsLauncherConfig_data();
    void initReadsLauncherConfig();
    void unsupportedLanguageFallsBackToDefault();

    void secondStartRaisesTheWindow();
    void otherMessagesDoNothing_data();
    void otherMessagesDoNothing();
    void messageWithoutWindowIsIgnored();
    void showMainWindowTwiceKeepsOneWindow();
    void exitAppReleasesEverything_data();
    void exitAppReleasesEverything();

    void startUpLineInDebugLog();
    void secondProcessHandsOverAndEnds();

private:
    static MainWindow *mainWindow();
    static void setStoredLanguage(const QString &language);
    QString configIni() const
    {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/config.ini");
    }
};

MainWindow *tst_UnInstallerAppManager::mainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<MainWindow *>(w))
            return window;
    }
    return nullptr;
}

void tst_UnInstallerAppManager::setStoredLanguage(const QString &language)
{
    RegistrySettings key(DataCenter::instance()->productRegistry()->productKeyPath());
    if (language.isEmpty())
        key.remove(QStringLiteral("language"));
    else
        key.setValue(QStringLiteral("language"), language);
    key.sync();
}

void tst_UnInstallerAppManager::initTestCase()
{
    DataCenter::instance()->languageOperator()->setSupportLanguages(
        {QStringLiteral("zh-cn"), QStringLiteral("en-us")});
    DataCenter::instance()->languageOperator()->setDefaultLanguage(QStringLiteral("zh-cn"));
}

void tst_UnInstallerAppManager::cleanup()
{
    QFile::remove(configIni());
    UnInstallerAppManager::instance()->releaseWindows();
}

void tst_UnInstallerAppManager::initInstallsTheResources()
{
    setStoredLanguage(QStringLiteral("en-us"));
    QVERIFY(UnInstallerAppManager::instance()->init());

    QCOMPARE(DataCenter::instance()->currentLanguage(), QStringLiteral("en-us"));
    QCOMPARE(QCoreApplication::translate("UnInstallerAppManager", "title_tip"),
             QStringLiteral("Note"));
    QCOMPARE(QApplication::font(), DataCenter::instance()->languageOperator()->languageFont());

    QFile sheet(QStringLiteral(":/qss/app.css"));
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    QCOMPARE(qApp->styleSheet(), QString::fromLatin1(sheet.readAll()));
    QVERIFY(!QApplication::windowIcon().isNull());
    QCOMPARE(DataCenter::instance()->installDir, QCoreApplication::applicationDirPath());
}

void tst_UnInstallerAppManager::initReadsLauncherConfig_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("gameInstallPath");
    QTest::addColumn<QString>("gameStartName");

    QTest::newRow("no file") << QByteArray() << ""
                             << "";
    QTest::newRow("both keys") << QByteArray(
        "[launcher]\ngame_install_path=D:/Games/Ember\ngame_start_name=ember.exe\n")
                               << "D:/Games/Ember"
                               << "ember.exe";
    QTest::newRow("start name only") << QByteArray("[launcher]\ngame_start_name=ember.exe\n") << ""
                                     << "ember.exe";
    QTest::newRow("install path only")
        << QByteArray("[launcher]\ngame_install_path=D:/Games/Ember\n") << "D:/Games/Ember"
        << "";
    QTest::newRow("other group") << QByteArray(
        "[game]\ngame_install_path=D:/Games/Ember\ngame_start_name=ember.exe\n")
                                 << ""
                                 << "";
}

void tst_UnInstallerAppManager::initReadsLauncherConfig()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, gameInstallPath);
    QFETCH(QString, gameStartName);

    if (!ini.isNull()) {
        QFile file(configIni());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini);
    }
    DataCenter::instance()->gameInstallPath = QStringLiteral("stale");
    DataCenter::instance()->gameStartName = QStringLiteral("stale");
    UnInstallerAppManager::instance()->readLauncherConfig();
    QCOMPARE(DataCenter::instance()->gameInstallPath, gameInstallPath);
    QCOMPARE(DataCenter::instance()->gameStartName, gameStartName);
    if (!ini.isNull()) {
        QFile file(configIni());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), ini);
    }
}

void tst_UnInstallerAppManager::unsupportedLanguageFallsBackToDefault()
{
    setStoredLanguage(QStringLiteral("xx-yy"));
    UnInstallerAppManager::instance()->loadTranslator();
    QCOMPARE(DataCenter::instance()->currentLanguage(), QStringLiteral("zh-cn"));
    QCOMPARE(QCoreApplication::translate("UnInstallerAppManager", "title_tip"),
             QStringLiteral("提示"));

    setStoredLanguage(QStringLiteral("en-us"));
    UnInstallerAppManager::instance()->loadTranslator();
    QCOMPARE(DataCenter::instance()->currentLanguage(), QStringLiteral("en-us"));
}

void tst_UnInstallerAppManager::secondStartRaisesTheWindow()
{
    setStoredLanguage(QStringLiteral("en-us"));
    UnInstallerAppManager *manager = UnInstallerAppManager::instance();
    manager->loadTranslator();
    QVERIFY(manager->start());
    MainWindow *window = mainWindow();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->showMinimized();
    QTRY_VERIFY(window->windowState() & Qt::WindowMinimized);

    QMetaObject::invokeMethod(manager, "onSingleReceivedAppMessage",
                              Q_ARG(QString, QStringLiteral("raise_window_noop")));

    QVERIFY(!(window->windowState() & Qt::WindowMinimized));
    QVERIFY(!(window->windowFlags() & Qt::WindowStaysOnTopHint));
    QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(window->isVisible());
    auto *box = window->findChild<UnInstallMessageBox *>();
    QVERIFY(box);
    QVERIFY(box->isVisible());
    QCOMPARE(box->findChild<QLabel *>(QStringLiteral("labelTip"))->text(), QStringLiteral("Note"));
    QCOMPARE(box->findChild<QLabel *>(QStringLiteral("labelUnInstall"))->text(),
             QStringLiteral("The uninstaller is already running"));
    QVERIFY(!box->findChild<QPushButton *>(QStringLiteral("btnCancel"))->isVisible());
}

void tst_UnInstallerAppManager::otherMessagesDoNothing_data()
{
    QTest::addColumn<QString>("message");
    QTest::newRow("other case") << "RAISE_WINDOW_NOOP";
    QTest::newRow("empty") << "";
    QTest::newRow("trailing blank") << "raise_window_noop ";
}

void tst_UnInstallerAppManager::otherMessagesDoNothing()
{
    QFETCH(QString, message);

    UnInstallerAppManager *manager = UnInstallerAppManager::instance();
    manager->start();
    MainWindow *window = mainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->showMinimized();
    QTRY_VERIFY(window->windowState() & Qt::WindowMinimized);

    manager->onSingleReceivedAppMessage(message);

    QVERIFY(window->windowState() & Qt::WindowMinimized);
    QVERIFY(!window->findChild<UnInstallMessageBox *>());
}

void tst_UnInstallerAppManager::messageWithoutWindowIsIgnored()
{
    UnInstallerAppManager::instance()->onSingleReceivedAppMessage(
        QStringLiteral("raise_window_noop"));
    QVERIFY(!mainWindow());
}

void tst_UnInstallerAppManager::showMainWindowTwiceKeepsOneWindow()
{
    UnInstallerAppManager *manager = UnInstallerAppManager::instance();
    manager->showMainWindow();
    MainWindow *first = mainWindow();
    first->hide();
    manager->showMainWindow();
    QCOMPARE(mainWindow(), first);
    QVERIFY(first->isVisible());

    // The exit signal is connected once: one quit line.
    LogCapture log;
    QPointer<MainWindow> window = first;
    emit window->exitApp();
    QVERIFY(window.isNull());
    QCOMPARE(log.messages().filter(QStringLiteral(" quit")).size(), 1);
}

// The window goes while the click that closes it is still being delivered.
void tst_UnInstallerAppManager::exitAppReleasesEverything_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("close button") << "btnClose";
    QTest::newRow("first page's Cancel") << "btnCancel";
}

void tst_UnInstallerAppManager::exitAppReleasesEverything()
{
    QFETCH(QString, button);
    UnInstallerAppManager *manager = UnInstallerAppManager::instance();
    manager->start();
    QPointer<MainWindow> window = mainWindow();
    QPointer<QObject> reporter = reinterpret_cast<QObject *>(manager->reporter());
    QVERIFY(window && reporter);
    QCOMPARE(reporter->parent(), manager);

    LogCapture log;
    QTest::mouseClick(window->findChild<QPushButton *>(button), Qt::LeftButton);
    QVERIFY(window.isNull());
    QVERIFY(reporter.isNull());
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QVERIFY(log.messages().contains(QStringLiteral("\"%1\"  quit").arg(exe)));

    // A second start arriving after the exit finds no window.
    manager->onSingleReceivedAppMessage(QStringLiteral("raise_window_noop"));
    QVERIFY(!mainWindow());
}

void tst_UnInstallerAppManager::startUpLineInDebugLog()
{
    StagedInstall install(TestSandbox::current().path(QStringLiteral("startup")));
    QVERIFY(install.isValid());
    const QScopedPointer<QProcess, StopProcessDeleter> process(
        install.start({QStringLiteral("--debug")}));
    const QString log = install.filePath(QStringLiteral("output.txt"));
    QTRY_VERIFY_WITH_TIMEOUT(readFile(log).contains("\"uninstall.exe\"  init success\n"), 10000);
    QCOMPARE(process->state(), QProcess::Running);
}

void tst_UnInstallerAppManager::secondProcessHandsOverAndEnds()
{
    const QByteArray json = R"({"InstallerSingleId": "qrv-test-second-start",
                                "SupportLanguage": ["en-us"], "DefaultLanguage": "en-us"})";
    StampedInstall first(TestSandbox::current().path(QStringLiteral("first")), json);
    QVERIFY2(first.isValid(), qPrintable(first.errorString()));
    StampedInstall second(TestSandbox::current().path(QStringLiteral("second")), json);
    QVERIFY2(second.isValid(), qPrintable(second.errorString()));

    const QScopedPointer<QProcess, StopProcessDeleter> running(
        first.start({QStringLiteral("--debug")}));
    QTRY_VERIFY_WITH_TIMEOUT(
        readFile(first.filePath(QStringLiteral("output.txt"))).contains(" init success\n"), 10000);

    const QScopedPointer<QProcess, StopProcessDeleter> again(
        second.start({QStringLiteral("--debug")}));
    QVERIFY(again->waitForFinished(10000));
    QCOMPARE(again->exitStatus(), QProcess::NormalExit);
    QCOMPARE(again->exitCode(), 0);
    // It ended before opening a log of its own.
    QVERIFY(!QFileInfo::exists(second.filePath(QStringLiteral("output.txt"))));
    QCOMPARE(running->state(), QProcess::Running);
}

QRV_TEST_MAIN(tst_UnInstallerAppManager)
#include "tst_uninstallerappmanager.moc"
