#include "datacenter.h"
#include "logcapture.h"
#include "mainwindow.h"
#include "telemetrycapture.h"
#include "testsandbox.h"
#include "uninstallerappmanager.h"
#include "uninstallmessagebox.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QThread>
#include <QtTest>

class tst_MainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void widgetTree();
    void firstPageViewIsReported();
    void titleNamesTheLauncher();
    void closeBeforeUninstall_data();
    void closeBeforeUninstall();
    void showMessageReplacesTheOpenBox();
    void closedBoxIsReleasedLater();
    void minimise();
    void progressFromTheWorkerReachesThePage();
    void moveOntoAScreenIsLogged();
    void moveOffEveryScreenLogsNothing();
    void dpiChangeRepaints();

private:
    QScopedPointer<TelemetryCapture> m_telemetry;
    static QPushButton *button(QWidget *w, const char *name)
    {
        return w->findChild<QPushButton *>(QLatin1String(name));
    }
};

void tst_MainWindow::init()
{
    DataCenter::instance()->ifDeleteGame = QStringLiteral("false");
    DataCenter::instance()->ifDeleteUserData = QStringLiteral("true");
    UnInstallerAppManager::instance()->releaseWindows();
    m_telemetry.reset(new TelemetryCapture);
}

void tst_MainWindow::cleanup()
{
    UnInstallerAppManager::instance()->releaseWindows();
    m_telemetry.reset();
}

void tst_MainWindow::firstPageViewIsReported()
{
    MainWindow window;
    QTRY_COMPARE(m_telemetry->events().size(), 1);
    QVERIFY(!window.isVisible());
    const TelemetryCapture::Event event = m_telemetry->events().first();
    QCOMPARE(event.action, QStringLiteral("qrv_uninstall_show"));
    const QMap<QString, QString> expected {{"page", "before"},
                                           {"if_delete_game", "false"},
                                           {"if_delete_user_data", "true"},
                                           {"retry_times", "0"}};
    QCOMPARE(event.params, expected);
}

void tst_MainWindow::widgetTree()
{
    MainWindow window;
    QCOMPARE(window.objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(window.size(), QSize(600, 332));
    QCOMPARE(window.minimumSize(), QSize(600, 332));
    QCOMPARE(window.maximumSize(), QSize(800, 480));
    QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);

    auto *stack = window.findChild<QStackedWidget *>(QStringLiteral("stackedWidget"));
    QVERIFY(stack);
    QCOMPARE(stack->count(), 3);
    QCOMPARE(stack->currentIndex(), 0);
    const char *pages[] = {"pageUnInstall", "pageUnInstalling", "pageUnInstallOver"};
    const char *classes[] = {"UnInstallPage", "UnInstallingPage", "UnInstallOverPage"};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(stack->widget(i)->objectName(), QLatin1String(pages[i]));
        QCOMPARE(stack->widget(i)->metaObject()->className(), classes[i]);
    }
    // The title bar lies over the pages, so it is the later child of the outer frame.
    QWidget *frame = window.findChild<QWidget *>(QStringLiteral("frmUninstall"));
    QCOMPARE(frame->children().constLast()->objectName(), QStringLiteral("wgtTitle"));
    QVERIFY(frame->graphicsEffect());
    QVERIFY(button(&window, "btnClose")->isEnabled());
    QCOMPARE(button(&window, "btnMin")->size(), QSize(28, 28));
}

void tst_MainWindow::titleNamesTheLauncher()
{
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/languages/en-us.qm")));
    QCoreApplication::installTranslator(&translator);
    MainWindow window;
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(window.windowTitle(),
             DataCenter::instance()->launcherDisplayName() + QStringLiteral(" Uninstall Program"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Quorvane Uninstall Program"));
}

// Every way out of the first page leads to exitApp, never to exitDelete, and the window stays
// visible until its owner releases it.
void tst_MainWindow::closeBeforeUninstall_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("close button") << "close button";
    QTest::newRow("page's Cancel") << "cancel";
    QTest::newRow("Escape key") << "escape";
    QTest::newRow("close request") << "close";
}

void tst_MainWindow::closeBeforeUninstall()
{
    QFETCH(QString, way);

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy exitApp(&window, &MainWindow::exitApp);
    QSignalSpy exitDelete(&window, &MainWindow::exitDelete);
    // Once the first page's report is through, the next one goes out at once.
    QTRY_COMPARE(m_telemetry->events().size(), 1);
    UnInstallerAppManager::instance()->releaseWindows();
    DataCenter::instance()->ifDeleteGame = QStringLiteral("true");

    if (way == QLatin1String("close button"))
        QTest::mouseClick(button(&window, "btnClose"), Qt::LeftButton);
    else if (way == QLatin1String("cancel"))
        QTest::mouseClick(button(&window, "btnCancel"), Qt::LeftButton);
    else if (way == QLatin1String("escape"))
        QTest::keyClick(&window, Qt::Key_Escape);
    else
        QVERIFY(!window.close());

    QTRY_COMPARE(exitApp.count(), 1);
    QVERIFY(window.isVisible());
    QTest::qWait(50);
    QCOMPARE(exitApp.count(), 1);
    QCOMPARE(exitDelete.count(), 0);

    QTRY_COMPARE(m_telemetry->events().size(), 2);
    const TelemetryCapture::Event event = m_telemetry->events().at(1);
    QCOMPARE(event.action, QStringLiteral("qrv_uninstall_click"));
    const QMap<QString, QString> expected {{"page", "before"},
                                           {"button", "cancel"},
                                           {"if_delete_game", "true"},
                                           {"if_delete_user_data", "true"},
                                           {"retry_times", "0"}};
    QCOMPARE(event.params, expected);
}

void tst_MainWindow::showMessageReplacesTheOpenBox()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    window.showMessage(QStringLiteral("first title"), QStringLiteral("first text"));
    QPointer<UnInstallMessageBox> first = window.findChild<UnInstallMessageBox *>();
    QVERIFY(first);
    QVERIFY(first->isVisible());

    window.showMessage(QStringLiteral("second title"), QStringLiteral("second text"));
    QVERIFY(first.isNull());
    const auto boxes = window.findChildren<UnInstallMessageBox *>();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.first()->isVisible());
    QVERIFY(boxes.first()->isModal());
    QCOMPARE(boxes.first()->findChild<QLabel *>(QStringLiteral("labelTip"))->text(),
             QStringLiteral("second title"));
    QCOMPARE(boxes.first()->findChild<QLabel *>(QStringLiteral("labelUnInstall"))->text(),
             QStringLiteral("second text"));
    QVERIFY(!button(boxes.first(), "btnCancel")->isVisible());
}

void tst_MainWindow::closedBoxIsReleasedLater()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.showMessage(QStringLiteral("title"), QStringLiteral("text"));
    QPointer<UnInstallMessageBox> box = window.findChild<UnInstallMessageBox *>();
    QVERIFY(box);

    QTest::mouseClick(button(box, "btnOk"), Qt::LeftButton);
    QVERIFY(box);
    QTRY_VERIFY(box.isNull());

    // A new box after the released one stands alone.
    window.showMessage(QStringLiteral("again"), QStringLiteral("text"));
    QCOMPARE(window.findChildren<UnInstallMessageBox *>().size(), 1);
}

void tst_MainWindow::minimise()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(button(&window, "btnMin"), Qt::LeftButton);
    QTRY_VERIFY(window.windowState() & Qt::WindowMinimized);
}

void tst_MainWindow::progressFromTheWorkerReachesThePage()
{
    MainWindow window;
    auto *page = window.findChild<QWidget *>(QStringLiteral("pageUnInstalling"));
    auto *bar = page->findChild<QProgressBar *>(QStringLiteral("progressBar"));
    auto *label = page->findChild<QLabel *>(QStringLiteral("labelTip"));

    // The engine emits from the thread pool; the page is touched on the GUI thread only.
    QScopedPointer<QThread> worker(QThread::create([&window] { emit window.progress(40); }));
    worker->start();
    QVERIFY(worker->wait(10000));
    QCOMPARE(bar->value(), 0);
    QTRY_COMPARE(bar->value(), 40);
    QCOMPARE(label->text(), QStringLiteral("label_uninstalling 40%"));
}

void tst_MainWindow::moveOntoAScreenIsLogged()
{
    MainWindow window;
    window.move(10, 10);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy moved(&window, &MainWindow::moved);

    LogCapture log;
    window.move(40, 30);
    QTRY_VERIFY(!moved.isEmpty());
    QCOMPARE(moved.last().at(0).toPoint(), QPoint(40, 30));
    QScreen *screen = QGuiApplication::screenAt(QPoint(40, 30));
    QVERIFY(screen);
    QTRY_VERIFY(log.messages().contains(
        QStringLiteral("Window moved to screen: \"%1\"").arg(screen->name())));
    QVERIFY(log.messages().contains(QStringLiteral("DPI: %1").arg(screen->logicalDotsPerInch())));
}

void tst_MainWindow::moveOffEveryScreenLogsNothing()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy moved(&window, &MainWindow::moved);

    LogCapture log;
    const QPoint nowhere(-20000, -20000);
    QVERIFY(!QGuiApplication::screenAt(nowhere));
    window.move(nowhere);
    QTRY_VERIFY(!moved.isEmpty());
    QCOMPARE(moved.last().at(0).toPoint(), nowhere);
    QCoreApplication::processEvents();
    QVERIFY2(log.messages().isEmpty(), qPrintable(log.messages().join(QLatin1Char('\n'))));
}

namespace {
// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};
} // namespace

void tst_MainWindow::dpiChangeRepaints()
{
    QScreen *primary = QGuiApplication::primaryScreen();
    QVERIFY(primary);
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.showMessage(QStringLiteral("title"), QStringLiteral("text"));
        auto *box = window.findChild<UnInstallMessageBox *>();
        QVERIFY(QTest::qWaitForWindowExposed(box));
        PaintCounter stack(window.findChild<QWidget *>(QStringLiteral("stackedWidget")));
        PaintCounter boxPaints(box);
        QCoreApplication::processEvents();
        stack.count = boxPaints.count = 0;

        emit primary->logicalDotsPerInchChanged(primary->logicalDotsPerInch());
        QTRY_VERIFY(stack.count > 0);
        QTRY_VERIFY(boxPaints.count > 0);
    }
    // The handler went with the window.
    emit primary->logicalDotsPerInchChanged(primary->logicalDotsPerInch());
}

QRV_TEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
