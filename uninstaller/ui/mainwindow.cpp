#include "mainwindow.h"

#include "datacenter.h"
#include "qthreadpoolmanager.h"
#include "reporter.h"
#include "systemutil.h"
#include "thradfunctiontask.h"
#include "ui_mainwindow.h"
#include "uninstallengine.h"
#include "uninstallerappmanager.h"
#include "uninstallmessagebox.h"

#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>

MainWindow::MainWindow(QWidget *parent)
    : FramelessWindow(parent)
    , ui(new Ui_MainWindow)
    , state(Before)
    , messageBox(nullptr)
    , gameCheckCount(0)
    , gameCheckMax(3)
{
    ui->setupUi(this);
    addShadow(ui->frmUninstall);
    setDragWidgets({ui->wgtTitle});
    setWindowTitle(
        tr("title_uninstaller_program_%1").arg(DataCenter::instance()->launcherDisplayName()));
    initWindow();

    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        connect(screen, &QScreen::logicalDotsPerInchChanged, this, [this] {
            ui->stackedWidget->update();
            if (messageBox)
                messageBox->update();
        });
    }
    connect(this, &MainWindow::moved, this, &MainWindow::handleMove);
}

MainWindow::~MainWindow()
{
    delete messageBox;
    delete ui;
}

void MainWindow::initWindow()
{
    state = Before;
    ui->stackedWidget->setCurrentIndex(0);
    ui->btnClose->setEnabled(true);

    report(ReportDefine::QRV_UNINSTALL_SHOW, {{QStringLiteral("page"), QStringLiteral("before")}});

    connect(this, &MainWindow::progress, this, &MainWindow::onUnInstallProgress);
    connect(ui->btnClose, &QPushButton::clicked, this, &MainWindow::onBtnCloseClicked);
    connect(ui->btnMin, &QPushButton::clicked, this, &MainWindow::onBtnMinClicked);
    connect(ui->pageUnInstall, &UnInstallPage::uninstall, this, &MainWindow::onCheckGameRunning);
    connect(ui->pageUnInstall, &UnInstallPage::cancel, this, &MainWindow::onBtnCloseClicked);
    connect(ui->pageUnInstallOver, &UnInstallOverPage::finished, this,
            &MainWindow::onBtnCloseClicked);
}

void MainWindow::report(ReportDefine::ReportActionType action, QMap<QString, QString> params)
{
    DataCenter *dc = DataCenter::instance();
    params.insert(QStringLiteral("if_delete_user_data"), dc->ifDeleteUserData);
    params.insert(QStringLiteral("if_delete_game"), dc->ifDeleteGame);
    params.insert(QStringLiteral("retry_times"), QString::number(dc->retryTimes));
    UnInstallerAppManager::instance()->reporter()->report(action, params);
}

void MainWindow::showMessage(const QString &title, const QString &text)
{
    replaceMessageBox()->showMessage(title, text, false);
}

UnInstallMessageBox *MainWindow::replaceMessageBox()
{
    delete messageBox;
    messageBox = new UnInstallMessageBox(this);
    connect(messageBox, &FramelessWindow::widgetClosed, this, &MainWindow::onReleaseMessageBox);
    return messageBox;
}

void MainWindow::onReleaseMessageBox()
{
    if (messageBox) {
        messageBox->deleteLater();
        messageBox = nullptr;
    }
}

void MainWindow::onBtnCloseClicked()
{
    // The manager deletes this window in reaction to either signal, so emitting comes last.
    if (state == Finished) {
        report(ReportDefine::QRV_UNINSTALL_CLICK,
               {{QStringLiteral("button"), QStringLiteral("uninstall_finish")},
                {QStringLiteral("page"), QStringLiteral("finish")}});
        emit exitDelete();
    } else {
        report(ReportDefine::QRV_UNINSTALL_CLICK,
               {{QStringLiteral("button"), QStringLiteral("cancel")},
                {QStringLiteral("page"), QStringLiteral("before")}});
        emit exitApp();
    }
}

void MainWindow::onBtnMinClicked()
{
    showMinimized();
}

void MainWindow::onCheckLauncherRunning(bool firstCheck)
{
    QList<int> ids = findProcessIdsInInstallDir(QStringLiteral("QRV.exe"));
    ids += findProcessIdsInInstallDir(QStringLiteral("QRVHelper.exe"));
    ids += findProcessIdsInInstallDir(QStringLiteral("7z.exe"));
    qInfo() << "check launcher running";

    if (!ids.isEmpty()) {
        // The user may choose again once the box is back.
        ui->pageUnInstall->setLocked(false);
        UnInstallMessageBox *box = replaceMessageBox();
        box->resize(400, 232);
        connect(box, &QDialog::accepted, this, [this, ids] {
            // Locked until the later check has started the run or asked again: a second chain
            // could start the run twice, and the choices must stay those just reported.
            ui->pageUnInstall->setLocked(true);
            for (int id : ids)
                SystemUtil::killProcess(id);
            QTimer::singleShot(1000, this, [this] { onCheckLauncherRunning(false); });
        });
        box->showMessage(tr("label_uninstall_confirm"),
                         tr("message_client_is_running_continue_uninstall_will_close_client"),
                         true);
        return;
    }
    if (firstCheck)
        confirmUnInstall();
    else
        onUnInstallStart();
}

QList<int> MainWindow::findProcessIdsInInstallDir(const QString &imageName)
{
    const QList<int> ids = SystemUtil::processIdsByName(imageName);
    qDebug() << imageName << "'s process id: " << ids;
    // With the trailing separator a sibling folder such as "QRV2" beside "QRV" does not match.
    const QString prefix
        = QDir::toNativeSeparators(DataCenter::instance()->installDir + QLatin1Char('/'));
    QList<int> kept;
    for (int id : ids) {
        const QString path = QDir::toNativeSeparators(SystemUtil::processFilePath(id));
        qDebug() << imageName << "'s path: " << path;
        if (path.isEmpty())
            continue;
        qDebug() << "uninstall.exe path: " << prefix;
        if (path.startsWith(prefix, Qt::CaseInsensitive))
            kept.append(id);
    }
    return kept;
}

void MainWindow::confirmUnInstall()
{
    // Held by a guard: the box dies with the window should the window go while the box is open.
    QPointer<UnInstallMessageBox> box = new UnInstallMessageBox(this);
    box->setCancelText(tr("button_cancel"));
    box->setOkText(tr("button_uninstall"));
    report(ReportDefine::QRV_UNINSTALL_SHOW, {{QStringLiteral("page"), QStringLiteral("confirm")}});
    connect(box, &QDialog::accepted, this, [this] {
        report(ReportDefine::QRV_UNINSTALL_CLICK,
               {{QStringLiteral("button"), QStringLiteral("uninstall")},
                {QStringLiteral("page"), QStringLiteral("confirm")}});
        onUnInstallStart();
    });
    connect(box, &QDialog::rejected, this, [this] {
        report(ReportDefine::QRV_UNINSTALL_CLICK,
               {{QStringLiteral("button"), QStringLiteral("cancel")},
                {QStringLiteral("page"), QStringLiteral("confirm")}});
    });
    const QString text
        = tr("message_uninstall_confirm").arg(DataCenter::instance()->defaultProductName());
    box->execMessage(tr("label_uninstall_confirm"), text, true);
    delete box;
}

void MainWindow::onCheckGameRunning()
{
    const QString name = DataCenter::instance()->gameStartName;
    qInfo() << "check game running, process name: " << name;
    if (!name.isEmpty() && SystemUtil::isProcessRunning(name)) {
        QString text = tr("message_game_exe_is_running_continue_uninstall_will_close");
        const int previous = gameCheckCount++;
        if (previous >= gameCheckMax) {
            gameCheckCount = gameCheckMax;
            text = tr("message_uninstall_check_game_multiples_tip");
        }
        showMessage(tr("title_tip"), text);
        return;
    }
    onCheckLauncherRunning(true);
}

void MainWindow::onUnInstallStart()
{
    // The run starts once: a second start would run the engine again beside the first.
    if (state != Before) {
        qInfo() << "uninstall already started";
        return;
    }
    qInfo() << "uninstall start";
    resize(800, 480);
    ui->frmUninstall->resize(800, 480);
    ui->stackedWidget->resize(800, 480);
    ui->wgtTitle->resize(780, 48);
    state = UnInstalling;
    emit progress(0);
    ui->stackedWidget->setCurrentIndex(1);
    ui->btnClose->setEnabled(false);

    report(ReportDefine::QRV_UNINSTALL_SHOW, {{QStringLiteral("page"), QStringLiteral("ing")}});
    report(ReportDefine::QRV_SELF_UNINSTALL_START, {});

    // The boxes are read here, on the GUI thread; the worker never touches a widget.
    const bool removeGameRes = ui->pageUnInstall->isRemoveGameResChecked();
    const bool removeUserData = ui->pageUnInstall->isRemoveUserDataChecked();
    auto *task = new ThradFunctionTask;
    connect(task, &ThradFunctionTask::finsihed, this, &MainWindow::onUnInstallFinished);
    task->setTask([this, installDir = DataCenter::instance()->installDir, removeGameRes,
                   removeUserData] { doUnInstall(installDir, removeGameRes, removeUserData); });
    QThreadPoolManager::instance()->start(task);
}

void MainWindow::onUnInstallProgress(int value)
{
    ui->pageUnInstalling->setProgress(value);
}

void MainWindow::onUnInstallFinished()
{
    qInfo() << "uninstall finish";
    const ProductConfig config = DataCenter::instance()->config;
    SystemUtil::clearClassesKey(config.ProductName + QLatin1Char('-') + config.Region);
    SystemUtil::clearClassesKey(DataCenter::instance()->productRegistry()->schemaName());
    state = Finished;
    ui->stackedWidget->setCurrentIndex(2);
    ui->btnClose->setEnabled(true);

    report(ReportDefine::QRV_UNINSTALL_SHOW, {{QStringLiteral("page"), QStringLiteral("finish")}});
    report(ReportDefine::QRV_SELF_UNINSTALL_END,
           {{QStringLiteral("result"), QStringLiteral("success")},
            {QStringLiteral("fail_code"), QStringLiteral("0")}});
}

void MainWindow::doUnInstall(const QString &installDir, bool removeGameRes, bool removeUserData)
{
    UnInstallEngine::Choices choices;
    choices.removeGameRes = removeGameRes;
    choices.removeUserData = removeUserData;
    UnInstallEngine::run(installDir, choices, [this](int value) { emit progress(value); });
}

void MainWindow::removeDesktopLinksTo(QString target)
{
    // A link is recognised by the file it leads to, not by the text it names it by.
    UnInstallEngine::removeDesktopLinksTo(NativePath::fileIdentity(target));
}

void MainWindow::removeDirContentsExcept(const QString &path, const QStringList &keepList)
{
    UnInstallEngine::removeDirContentsExcept(path, keepList);
}

bool MainWindow::dirHasNoFiles(const QDir &dir)
{
    return UnInstallEngine::dirHasNoFiles(dir);
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    emit moved(event->pos());
}

void MainWindow::handleMove(QPoint newPos)
{
    QScreen *screen = QGuiApplication::screenAt(newPos);
    if (!screen)
        return;
    qDebug() << "Window moved to screen:" << screen->name();
    qDebug() << "DPI:" << screen->logicalDotsPerInch();
    ui->stackedWidget->update();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Hiding the window would end the event loop without the report and the exit slot.
    event->ignore();
    requestClose();
}

void MainWindow::reject()
{
    requestClose();
}

void MainWindow::requestClose()
{
    // Deferred: the manager deletes the window in reaction, which must not happen inside the
    // window's own key or close handling. The state is read when the call runs: a run that
    // started in between is never ended midway.
    QTimer::singleShot(0, this, [this] {
        if (state != UnInstalling)
            onBtnCloseClicked();
    });
}
