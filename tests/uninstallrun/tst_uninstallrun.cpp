#include "datacenter.h"
#include "enginesandbox.h"
#include "logcapture.h"
#include "mainwindow.h"
#include "registrysettings.h"
#include "reporter.h"
#include "telemetrycapture.h"
#include "testsandbox.h"
#include "uninstallerappmanager.h"

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include <atomic>

namespace {

// Holds the engine on its worker thread at its first progress value until released, so that
// the window stays in its uninstalling state as long as the test needs.
class EngineHold
{
public:
    explicit EngineHold(MainWindow *window)
    {
        m_connection = QObject::connect(
            window, &MainWindow::progress, window,
            [this](int value) {
                if (value == 20 && QThread::currentThread() != qApp->thread())
                    m_release.acquire();
            },
            Qt::DirectConnection);
    }
    ~EngineHold()
    {
        release();
        QObject::disconnect(m_connection);
    }
    void release()
    {
        if (!m_released.exchange(true))
            m_release.release();
    }

private:
    QSemaphore m_release;
    std::atomic<bool> m_released {false};
    QMetaObject::Connection m_connection;
};

using Params = QMap<QString, QString>;

// The keys every report of the window carries, with the stored choice texts of start().
Params common(const Params &own)
{
    Params params = own;
    params.insert(QStringLiteral("if_delete_user_data"), QStringLiteral("false"));
    params.insert(QStringLiteral("if_delete_game"), QStringLiteral("true"));
    params.insert(QStringLiteral("retry_times"), QStringLiteral("0"));
    return params;
}

} // namespace

class tst_UnInstallRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void run();
    void closeWhileUninstallingDoesNothing();
    void closeRequestedAsTheRunStarts_data();
    void closeRequestedAsTheRunStarts();
    void closeWhenFinished_data();
    void closeWhenFinished();

private:
    QPushButton *button(const char *name) const
    {
        return m_window->findChild<QPushButton *>(QLatin1String(name));
    }
    int page() const
    {
        return m_window->findChild<QStackedWidget *>(QStringLiteral("stackedWidget"))->currentIndex();
    }
    void start(const QString &name, int answerDelayMs = 0);
    void waitForReporterIdle();
    // What the receiver holds is the start of `actions`, in order, at least its first `least`.
    void checkReceivedStartOf(const QStringList &actions, int least);

    QScopedPointer<EngineSandbox> m_sandbox;
    QScopedPointer<TelemetryCapture> m_telemetry;
    QScopedPointer<MainWindow> m_window;
};

void tst_UnInstallRun::init()
{
    UnInstallerAppManager::instance()->releaseWindows();
}

void tst_UnInstallRun::cleanup()
{
    // A run that a failed check left behind still uses the window from its worker.
    QThreadPool::globalInstance()->waitForDone(20000);
    m_window.reset();
    UnInstallerAppManager::instance()->releaseWindows();
    m_telemetry.reset();
    QThreadPool::globalInstance()->waitForDone(20000);
}

// A staged installation, the telemetry receiver and the window, checked to lie in the sandbox.
// The stored choice texts differ from the boxes on purpose: reports carry the texts, the
// engine follows the boxes.
void tst_UnInstallRun::start(const QString &name, int answerDelayMs)
{
    m_sandbox.reset(new EngineSandbox(name, StagedLauncher::demoConfig()));
    QVERIFY2(m_sandbox->isValid(), qPrintable(m_sandbox->errorString()));
    QRV_REQUIRE_ENGINE_SANDBOX(*m_sandbox, QStringList());
    m_telemetry.reset(new TelemetryCapture);
    m_telemetry->server().setAnswerDelay(answerDelayMs);
    DataCenter::instance()->ifDeleteGame = QStringLiteral("true");
    DataCenter::instance()->ifDeleteUserData = QStringLiteral("false");
    m_window.reset(new MainWindow);
    m_window->show();
}

// A report goes out at once, with all that waits, only while no batch is in flight; one made
// behind a batch waits for the next report after that batch's answer, however long the answer
// takes. So before a report the test counts on, the batch in flight must have been answered:
// the reporter's request is gone.
void tst_UnInstallRun::waitForReporterIdle()
{
    Reporter *reporter = UnInstallerAppManager::instance()->reporter();
    QTRY_VERIFY_WITH_TIMEOUT(reporter->findChildren<QNetworkReply *>().isEmpty(), 20000);
}

// Events leave in the order they were reported, a batch at a time; those still waiting are
// always the newest.
void tst_UnInstallRun::checkReceivedStartOf(const QStringList &actions, int least)
{
    QStringList received;
    for (const TelemetryCapture::Event &event : m_telemetry->events())
        received << event.action;
    QVERIFY2(received.size() >= least && received == actions.mid(0, received.size()),
             qPrintable(received.join(QLatin1Char(' '))));
}

void tst_UnInstallRun::run()
{
    start(QStringLiteral("run"));
    if (QTest::currentTestFailed())
        return;
    const QStringList protocolKeys = m_sandbox->stage().list(QStringLiteral("protocolKeys"));
    QCOMPARE(protocolKeys.size(), 2);
    for (const QString &key : protocolKeys)
        QVERIFY(EngineSandbox::registryEntryExists(key));

    auto *bar = m_window->findChild<QProgressBar *>(QStringLiteral("progressBar"));
    QList<int> values;
    QList<bool> onGuiThread;
    QList<int> pageAtValue;
    QElapsedTimer clock;
    // The pause is measured where it happens: the queued calls may reach the page closer
    // together on a busy machine.
    std::atomic<qint64> at95 {0};
    std::atomic<qint64> at100 {0};
    // The handlers below use this function's locals; after a failed check the run goes on
    // without them.
    QObject scope;
    connect(
        m_window.data(), &MainWindow::progress, &scope,
        [&](int value) {
            if (value == 95)
                at95 = clock.elapsed();
            if (value == 100)
                at100 = clock.elapsed();
        },
        Qt::DirectConnection);
    connect(bar, &QProgressBar::valueChanged, &scope, [&](int value) {
        values << value;
        onGuiThread << (QThread::currentThread() == qApp->thread());
        pageAtValue << page();
    });
    // valueChanged stays silent for a value the bar already has; start it elsewhere.
    bar->setValue(50);
    values.clear();
    onGuiThread.clear();
    pageAtValue.clear();

    EngineHold blocker(m_window.data());
    clock.start();
    QVERIFY(QMetaObject::invokeMethod(m_window.data(), "onUnInstallStart"));
    QVERIFY(!button("btnClose")->isEnabled());
    QCOMPARE(page(), 1);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(m_window->size(), QSize(800, 480));
    QCOMPARE(m_window->findChild<QWidget *>(QStringLiteral("wgtTitle"))->size(), QSize(780, 48));

    // A second start changes nothing: one line, no reports, no second run. Of what is logged
    // meanwhile only the run's own lines count: the window logs its moves whenever they reach it.
    {
        LogCapture log;
        QVERIFY(QMetaObject::invokeMethod(m_window.data(), "onUnInstallStart"));
        QCOMPARE(log.messages().filter(QRegularExpression(
                     QStringLiteral("^uninstall (start|already started|finish)$"))),
                 QStringList({"uninstall already started"}));
    }
    blocker.release();

    QTRY_COMPARE_WITH_TIMEOUT(page(), 2, 20000);
    QVERIFY(button("btnClose")->isEnabled());
    QCOMPARE(values, QList<int>({0, 20, 30, 40, 60, 75, 95, 100}));
    QVERIFY(!onGuiThread.contains(false));
    QCOMPARE(pageAtValue.last(), 1); // 100 arrives before the finish slot
    const qint64 pause = at100 - at95;
    QVERIFY2(pause >= 950 && pause < 10000, qPrintable(QString::number(pause)));

    for (const QString &key : protocolKeys)
        QVERIFY2(!EngineSandbox::registryEntryExists(key), qPrintable(key));
    // The boxes, not the stored texts, decided: the game stays, the user data goes.
    QVERIFY(QFileInfo::exists(m_sandbox->stage().list(QStringLiteral("gameDirs")).value(0)));
    QVERIFY(!QFileInfo::exists(m_sandbox->stage().value(QStringLiteral("userDataDir"))));

    // The end report is made right after the finished page's, behind it or behind the batch
    // that held that one back: it waits for the next report, the click's, and goes out with it
    // and whatever else still waits.
    const QStringList actions
        = {"qrv_uninstall_show", "qrv_uninstall_show",     "qrv_self_uninstall_start",
           "qrv_uninstall_show", "qrv_self_uninstall_end", "qrv_uninstall_click"};
    waitForReporterIdle();
    checkReceivedStartOf(actions.mid(0, 4), 1);
    QSignalSpy exitDelete(m_window.data(), &MainWindow::exitDelete);
    button("btnClose")->click();
    QCOMPARE(exitDelete.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_telemetry->events().size(), 6, 20000);
    const QList<TelemetryCapture::Event> events = m_telemetry->events();
    const QList<Params> params = {
        common({{"page", "before"}}),
        common({{"page", "ing"}}),
        common({}),
        common({{"page", "finish"}}),
        common({{"result", "success"}, {"fail_code", "0"}}),
        common({{"page", "finish"}, {"button", "uninstall_finish"}}),
    };
    for (int i = 0; i < events.size(); ++i) {
        QCOMPARE(events.at(i).action, actions.at(i));
        QCOMPARE(events.at(i).params, params.at(i));
    }
}

void tst_UnInstallRun::closeWhileUninstallingDoesNothing()
{
    start(QStringLiteral("closing-while-running"));
    if (QTest::currentTestFailed())
        return;
    // Also when neither URL-protocol key exists.
    for (const QString &key : m_sandbox->stage().list(QStringLiteral("protocolKeys")))
        RegistrySettings(key).clear();
    QSignalSpy exitApp(m_window.data(), &MainWindow::exitApp);
    QSignalSpy exitDelete(m_window.data(), &MainWindow::exitDelete);
    EngineHold blocker(m_window.data());
    QVERIFY(QMetaObject::invokeMethod(m_window.data(), "onUnInstallStart"));

    QTest::mouseClick(button("btnClose"), Qt::LeftButton);
    QTest::keyClick(m_window.data(), Qt::Key_Escape);
    QVERIFY(!m_window->close());
    QTest::qWait(200);
    QVERIFY(m_window->isVisible());
    QCOMPARE(exitApp.size() + exitDelete.size(), 0);
    QCOMPARE(page(), 1);

    blocker.release();
    QTRY_COMPARE_WITH_TIMEOUT(page(), 2, 20000);
    QCOMPARE(exitApp.size() + exitDelete.size(), 0);
    for (const QString &key : m_sandbox->stage().list(QStringLiteral("protocolKeys")))
        QVERIFY(!EngineSandbox::registryEntryExists(key));
}

// A close request (Escape, the window system's) and the start of the run in one pass of the
// event loop: the deferred close finds the run going and does nothing; the run ends normally.
void tst_UnInstallRun::closeRequestedAsTheRunStarts_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("reject") << "reject";
    QTest::newRow("window system") << "close";
}

void tst_UnInstallRun::closeRequestedAsTheRunStarts()
{
    QFETCH(QString, way);
    start(QStringLiteral("close-as-it-starts-") + way);
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(m_telemetry->events().size(), 1, 20000);
    waitForReporterIdle();
    QSignalSpy exitApp(m_window.data(), &MainWindow::exitApp);
    QSignalSpy exitDelete(m_window.data(), &MainWindow::exitDelete);
    EngineHold blocker(m_window.data());

    if (way == QLatin1String("reject"))
        QVERIFY(QMetaObject::invokeMethod(m_window.data(), "reject"));
    else
        QVERIFY(!m_window->close());
    QVERIFY(QMetaObject::invokeMethod(m_window.data(), "onUnInstallStart"));
    QTest::qWait(200);
    QCOMPARE(exitApp.size() + exitDelete.size(), 0);
    QVERIFY(m_window->isVisible());
    QCOMPARE(page(), 1);

    blocker.release();
    QTRY_COMPARE_WITH_TIMEOUT(page(), 2, 20000);
    waitForReporterIdle();
    QCOMPARE(exitApp.size() + exitDelete.size(), 0);
    // The end report leaves with the next one, here the finished window's close.
    button("btnClose")->click();
    QCOMPARE(exitDelete.size(), 1);
    QCOMPARE(exitApp.size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_telemetry->events().size(), 6, 20000);
    QStringList actions;
    for (const auto &event : m_telemetry->events())
        actions << event.action;
    QCOMPARE(actions,
             (QStringList {"qrv_uninstall_show", "qrv_uninstall_show", "qrv_self_uninstall_start",
                           "qrv_uninstall_show", "qrv_self_uninstall_end", "qrv_uninstall_click"}));
    QCOMPARE(m_telemetry->events().constLast().params,
             common({{"page", "finish"}, {"button", "uninstall_finish"}}));
}

void tst_UnInstallRun::closeWhenFinished_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("answerDelayMs"); // the service's, for every batch
    QTest::newRow("close button") << "close button" << 0;
    QTest::newRow("finished page's button") << "page button" << 0;
    QTest::newRow("Escape") << "escape" << 0;
    QTest::newRow("window system") << "close" << 0;
    // The whole run is reported while the first page's batch is in flight: all of it goes out
    // with the click.
    QTest::newRow("Escape, the service answering after 5 s") << "escape" << 5000;
}

void tst_UnInstallRun::closeWhenFinished()
{
    QFETCH(QString, way);
    QFETCH(int, answerDelayMs);
    start(QStringLiteral("closing-") + way.left(5), answerDelayMs);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(QMetaObject::invokeMethod(m_window.data(), "onUnInstallStart"));
    QTRY_COMPARE_WITH_TIMEOUT(page(), 2, 20000);
    waitForReporterIdle();

    QSignalSpy exitApp(m_window.data(), &MainWindow::exitApp);
    QSignalSpy exitDelete(m_window.data(), &MainWindow::exitDelete);
    if (way == QLatin1String("close button"))
        QTest::mouseClick(button("btnClose"), Qt::LeftButton);
    else if (way == QLatin1String("page button"))
        QTest::mouseClick(m_window->findChild<QWidget *>(QStringLiteral("pageUnInstallOver"))
                              ->findChild<QPushButton *>(QStringLiteral("btnOk")),
                          Qt::LeftButton);
    else if (way == QLatin1String("escape"))
        QTest::keyClick(m_window.data(), Qt::Key_Escape);
    else
        m_window->close();
    QTRY_COMPARE_WITH_TIMEOUT(exitDelete.size(), 1, 20000);
    QTest::qWait(200);
    QCOMPARE(exitDelete.size(), 1);
    QCOMPARE(exitApp.size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_telemetry->events().size(), 6, 20000);
    QCOMPARE(m_telemetry->events().constLast().action, QStringLiteral("qrv_uninstall_click"));
    QCOMPARE(m_telemetry->events().constLast().params,
             common({{"page", "finish"}, {"button", "uninstall_finish"}}));
}

QRV_TEST_MAIN(tst_UnInstallRun)
#include "tst_uninstallrun.moc"
