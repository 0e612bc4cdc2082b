#include "helperprocess.h"
#include "sandboxcheck.h"
#include "stagedmachine.h"
#include "testsandbox.h"
#include "uidriver.h"
#include "xvfbdisplay.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

// The real executable from end to end: staged by the stager, stamped, started in its
// installation directory under an X server of this test's own, and taken through its screens
// by real clicks only. Each row judges, after the program has exited, the file tree, the
// registry hives and the telemetry events in the order the receiver stored them.
class tst_EndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void cancelOnTheFirstPage();
    void cancelOnTheLastConfirmation();
    void lastConfirmationDimsTheWholeWindow_data();
    void lastConfirmationDimsTheWholeWindow();
    void uninstall_data();
    void uninstall();
    void launcherRunning();
    void gameRunning();
    void hostileGamePathsAndStartMenu();
    void installationNameTheScriptCannotQuote();
    void hostilePlaces_data();
    void hostilePlaces();
    void systemFoldersUnderAReadOnlyRoot();
    void foldersSwappedForLinksWhileItRuns();

private:
    using Events = QList<QPair<QString, QMap<QString, QString>>>;
    static Events actions(const QList<UiDriver::Event> &events);
    static QMap<QString, QString> common(bool userData, bool game);
    static QPair<QString, QMap<QString, QString>> event(const char *action, bool userData,
                                                        bool game,
                                                        const QMap<QString, QString> &keys);
    // The reports of the road from the first page's OK to the finished page's button.
    static Events road(bool userData, bool game, bool confirmed);
    // Starts the program and waits for its first page and that page's report.
    std::unique_ptr<UiDriver> startOnTheFirstPage(StagedMachine &machine);
    bool exitsWithZero(StagedMachine &machine);
    // After the program's exit: its self-deletion script has run and deleted itself.
    bool scriptHasRun(StagedMachine &machine);
    // The file tree and hives after a finished uninstall with the given choices.
    void checkUninstalled(StagedMachine &machine, bool userData, bool game);
    // Nothing of the staged installation is gone (the debug log may be new).
    void checkNothingRemoved(StagedMachine &machine, const QStringList &before);
    // From the finished page's arrival to the program's exit.
    bool finish(StagedMachine &machine, UiDriver &ui);
    // The points of `dimmed` outside `spared` that are not `bright` dimmed by the box's mask,
    // as "x,y: before -> after", the first few only.
    static QStringList undimmed(const QImage &bright, const QImage &dimmed, const QRect &spared);
    // The whole road with "Also Delete Game Resources" (and so the user data) checked, to the
    // program's exit.
    bool uninstallEverything(StagedMachine &machine);

    XvfbDisplay *m_display = nullptr;
};

void tst_EndToEnd::initTestCase()
{
    for (const char *tool : {"Xvfb", "xdotool", "import", "bash"})
        QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(), tool);
    m_display = new XvfbDisplay;
    QVERIFY2(m_display->isValid(), qPrintable(m_display->errorString()));
}

void tst_EndToEnd::cleanupTestCase()
{
    delete m_display;
    m_display = nullptr;
}

tst_EndToEnd::Events tst_EndToEnd::actions(const QList<UiDriver::Event> &events)
{
    Events list;
    for (const UiDriver::Event &event : events)
        list << qMakePair(event.action, event.params);
    return list;
}

QMap<QString, QString> tst_EndToEnd::common(bool userData, bool game)
{
    const auto text = [](bool on) {
        return on ? QStringLiteral("true") : QStringLiteral("false");
    };
    return {{QStringLiteral("if_delete_user_data"), text(userData)},
            {QStringLiteral("if_delete_game"), text(game)},
            {QStringLiteral("retry_times"), QStringLiteral("0")}};
}

QPair<QString, QMap<QString, QString>> tst_EndToEnd::event(const char *action, bool userData,
                                                           bool game,
                                                           const QMap<QString, QString> &keys)
{
    QMap<QString, QString> params = common(userData, game);
    for (auto it = keys.begin(); it != keys.end(); ++it)
        params.insert(it.key(), it.value());
    return qMakePair(QString::fromLatin1(action), params);
}

tst_EndToEnd::Events tst_EndToEnd::road(bool userData, bool game, bool confirmed)
{
    const auto page = [](const char *p) {
        return QMap<QString, QString> {{"page", p}};
    };
    Events events = {event("qrv_uninstall_click", userData, game,
                           {{"page", "before"}, {"button", "uninstall"}})};
    if (confirmed)
        events << event("qrv_uninstall_show", userData, game, page("confirm"))
               << event("qrv_uninstall_click", userData, game,
                        {{"page", "confirm"}, {"button", "uninstall"}});
    events << event("qrv_uninstall_show", userData, game, page("ing"))
           << event("qrv_self_uninstall_start", userData, game, {})
           << event("qrv_uninstall_show", userData, game, page("finish"))
           << event("qrv_self_uninstall_end", userData, game,
                    {{"result", "success"}, {"fail_code", "0"}})
           << event("qrv_uninstall_click", userData, game,
                    {{"page", "finish"}, {"button", "uninstall_finish"}});
    return events;
}

std::unique_ptr<UiDriver> tst_EndToEnd::startOnTheFirstPage(StagedMachine &machine)
{
    QProcess *program = machine.startUninstaller(m_display->name());
    auto ui = std::make_unique<UiDriver>(m_display->name(), program->processId());
    ui->setProgramLog(machine.programLog());
    if (!ui->waitForMainWindow(UiDriver::firstPageSize)
        || !ui->waitForTelemetry(machine.eventsFile(), machine.receiverLog(),
                                 QStringLiteral("qrv_uninstall_show"), QStringLiteral("before"))) {
        qWarning("%s\n%s", qPrintable(ui->errorString()), qPrintable(machine.programOutput()));
        return nullptr;
    }
    return ui;
}

bool tst_EndToEnd::exitsWithZero(StagedMachine &machine)
{
    QProcess *program = machine.uninstaller();
    if (!program->waitForFinished(60000)) {
        qWarning("the uninstaller did not end:\n%s", qPrintable(machine.programOutput()));
        return false;
    }
    return program->exitStatus() == QProcess::NormalExit && program->exitCode() == 0;
}

void tst_EndToEnd::cancelOnTheFirstPage()
{
    StagedMachine machine;
    QVERIFY2(machine.isValid(), qPrintable(machine.errorString()));
    const QStringList before = machine.stagedTree();

    const std::unique_ptr<UiDriver> driver = startOnTheFirstPage(machine);
    QVERIFY(driver);
    UiDriver &ui = *driver;
    QVERIFY2(ui.clickFirstPageCancel(), qPrintable(ui.errorString()));
    QVERIFY(exitsWithZero(machine));

    checkNothingRemoved(machine, before);
    const Events expected
        = {event("qrv_uninstall_show", true, false, {{"page", "before"}}),
           event("qrv_uninstall_click", true, false, {{"page", "before"}, {"button", "cancel"}})};
    QCOMPARE(actions(machine.events()), expected);
}

void tst_EndToEnd::checkNothingRemoved(StagedMachine &machine, const QStringList &before)
{
    QStringList after = machine.stagedTree();
    after.removeOne(QStringLiteral("launcher/output.txt"));
    QCOMPARE(after, before);
    const StagedLauncher &staged = machine.staged();
    for (const QString &key : {QStringLiteral("productKey"), QStringLiteral("uninstallKey")})
        QVERIFY2(machine.keyPresent(staged.value(key)), qPrintable(key));
    for (const QString &key : staged.list(QStringLiteral("protocolKeys")))
        QVERIFY2(machine.keyPresent(key), qPrintable(key));
    QVERIFY(machine
                .registryValue(staged.value(QStringLiteral("runKey")),
                               staged.value(QStringLiteral("runValue")))
                .isValid());
}

bool tst_EndToEnd::scriptHasRun(StagedMachine &machine)
{
    const QString script = machine.installDir() + QStringLiteral("/del.bat");
    // It waits three seconds for the program to end before it deletes anything, itself last
    // but for the folder that holds it.
    return UiDriver::waitUntil(
        [&] { return !QFileInfo::exists(script) && !machine.hasRunningProcess(); }, 60000);
}

bool tst_EndToEnd::finish(StagedMachine &machine, UiDriver &ui)
{
    // The button's report, which the program sends on its way out, must leave at once and take
    // the finish reports with it, if they still wait behind a batch: no batch is in flight then.
    if (!ui.waitForMainWindow(UiDriver::runPageSize)
        || !ui.waitForLogLine(QStringLiteral("uninstall finish"))
        || !ui.waitForReporterIdleAfter(QStringLiteral("uninstall finish"))
        || !ui.clickFinishedButton()) {
        qWarning("%s", qPrintable(ui.errorString()));
        return false;
    }
    return exitsWithZero(machine);
}

void tst_EndToEnd::checkUninstalled(StagedMachine &machine, bool userData, bool game)
{
    const StagedLauncher &staged = machine.staged();
    const QString install = machine.installDir();
    QStringList gone = staged.list(QStringLiteral("desktopLinks"))
        + staged.list(QStringLiteral("versionDirs"))
        + QStringList {staged.value(QStringLiteral("startMenuDir")),
                       install + QStringLiteral("/uninstall.exe"),
                       install + QStringLiteral("/del.bat")};
    for (const char *file : {"config.ini", "launcher.exe", "vc_redist.x64.exe", "vcruntime140.dll",
                             "vcruntime140_1.dll", "gameicon.ico"})
        gone << install + QLatin1Char('/') + QLatin1String(file);
    QStringList kept = staged.list(QStringLiteral("foreignDesktop"))
        + QStringList {staged.value(QStringLiteral("foreignAppData")),
                       machine.root() + QStringLiteral("/other-program/other.exe")};
    (userData ? gone : kept) << staged.value(QStringLiteral("userDataDir"));
    if (game) {
        // The script's full deletion takes the folder with whatever lay in it.
        gone << install;
    } else {
        // Only the uninstaller and the script go; the rest stays in the folder.
        kept << staged.list(QStringLiteral("foreignFiles"))
             << install + QStringLiteral("/games/ember/data/level1.pak")
             << install + QStringLiteral("/output.txt");
    }
    for (const QString &path : gone)
        QVERIFY2(!QFileInfo::exists(path) && !QFileInfo(path).isSymLink(), qPrintable(path));
    for (const QString &path : kept)
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));

    const QString runKey = staged.value(QStringLiteral("runKey"));
    QVERIFY(!machine.registryValue(runKey, staged.value(QStringLiteral("runValue"))).isValid());
    QVERIFY(!machine.keyPresent(staged.value(QStringLiteral("uninstallKey"))));
    for (const QString &key : staged.list(QStringLiteral("protocolKeys")))
        QVERIFY2(!machine.keyPresent(key), qPrintable(key));
    QCOMPARE(machine.keyPresent(staged.value(QStringLiteral("productKey"))), !userData);
    QCOMPARE(machine.registryValue(runKey, QStringLiteral("OtherApp")).toString(),
             QStringLiteral("other.exe"));
    QVERIFY(machine.keyPresent(QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Classes\\otherapp")));
}

void tst_EndToEnd::cancelOnTheLastConfirmation()
{
    StagedMachine machine;
    QVERIFY2(machine.isValid(), qPrintable(machine.errorString()));
    const QStringList before = machine.stagedTree();

    const std::unique_ptr<UiDriver> driver = startOnTheFirstPage(machine);
    QVERIFY(driver);
    UiDriver &ui = *driver;
    QVERIFY2(ui.clickFirstPageOk(), qPrintable(ui.errorString()));
    QVERIFY2(ui.waitForMessageBox(), qPrintable(ui.errorString()));
    // The OK's report left at once, the box's waits behind it; once it is answered, the Cancel's
    // report leaves at once with the box's.
    QVERIFY2(ui.waitForTelemetry(machine.eventsFile(), machine.receiverLog(),
                                 QStringLiteral("qrv_uninstall_click"), QStringLiteral("before")),
             qPrintable(ui.errorString()));
    QVERIFY2(ui.clickBoxCancel(), qPrintable(ui.errorString()));
    QVERIFY2(ui.waitForMessageBoxClosed(), qPrintable(ui.errorString()));
    // The first page stays; its Cancel ends the program.
    QVERIFY2(ui.waitForTelemetry(machine.eventsFile(), machine.receiverLog(),
                                 QStringLiteral("qrv_uninstall_click"), QStringLiteral("confirm")),
             qPrintable(ui.errorString()));
    QVERIFY(!ui.mainWindow().isNull());
    QCOMPARE(ui.mainWindow().size(), UiDriver::firstPageSize);
    QVERIFY2(ui.clickFirstPageCancel(), qPrintable(ui.errorString()));
    QVERIFY(exitsWithZero(machine));

    checkNothingRemoved(machine, before);
    QVERIFY(!QFileInfo::exists(machine.installDir() + QStringLiteral("/del.bat")));
    const Events expected
        = {event("qrv_uninstall_show", true, false, {{"page", "before"}}),
           event("qrv_uninstall_click", true, false, {{"page", "before"}, {"button", "uninstall"}}),
           event("qrv_uninstall_show", true, false, {{"page", "confirm"}}),
           event("qrv_uninstall_click", true, false, {{"page", "confirm"}, {"button", "cancel"}}),
           event("qrv_uninstall_click", true, false, {{"page", "before"}, {"button", "cancel"}})};
    QCOMPARE(actions(machine.events()), expected);
}

void tst_EndToEnd::lastConfirmationDimsTheWholeWindow_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << QStringLiteral("en-us");
    QTest::newRow("Simplified Chinese") << QStringLiteral("zh-cn");
}

QStringList tst_EndToEnd::undimmed(const QImage &bright, const QImage &dimmed, const QRect &spared)
{
    // Black at alpha 127 over an opaque point keeps 128/255 of each channel; a little room is
    // left for rounding and for the mask's and the frame's anti-aliased round corners.
    const auto near = [](int value, int expected) { return qAbs(value - expected) <= 3; };
    QStringList points;
    int count = 0;
    for (int y = 0; y < bright.height(); ++y) {
        for (int x = 0; x < bright.width(); ++x) {
            if (spared.contains(x, y))
                continue;
            const QColor b = bright.pixelColor(x, y);
            const QColor d = dimmed.pixelColor(x, y);
            if (near(d.red(), b.red() * 128 / 255) && near(d.green(), b.green() * 128 / 255)
                && near(d.blue(), b.blue() * 128 / 255))
                continue;
            if (++count <= 8)
                points << QStringLiteral("%1,%2: %3 -> %4").arg(x).arg(y).arg(b.name(), d.name());
        }
    }
    if (count > 8)
        points << QStringLiteral("and %1 more").arg(count - 8);
    return points;
}

// What a person sees on a real display: every point of the first page that the box leaves in
// view is dimmed, the page's buttons and the gaps between them included.
void tst_EndToEnd::lastConfirmationDimsTheWholeWindow()
{
    QFETCH(QString, language);
    StagedMachine machine(language);
    QVERIFY2(machine.isValid(), qPrintable(machine.errorString()));

    const std::unique_ptr<UiDriver> driver = startOnTheFirstPage(machine);
    QVERIFY(driver);
    UiDriver &ui = *driver;
    const XDoTool screen(m_display->name());
    const QRect window = ui.mainWindow();
    const QImage bright = screen.capture(window);
    QVERIFY2(!bright.isNull(), qPrintable(screen.errorString()));
    QVERIFY2(ui.clickFirstPageOk(), qPrintable(ui.errorString()));
    QVERIFY2(ui.waitForMessageBox(), qPrintable(ui.errorString()));
    const QRect box = ui.messageBox().translated(-window.topLeft());
    QCOMPARE(ui.mainWindow(), window);

    QImage dimmed;
    QStringList left;
    // The box and the mask are painted a moment after the box's window is mapped.
    UiDriver::waitUntil(
        [&] {
            dimmed = screen.capture(window);
            left = dimmed.isNull() ? QStringList {screen.errorString()}
                                   : undimmed(bright, dimmed, box);
            return left.isEmpty();
        },
        10000);
    if (!left.isEmpty()) {
        const QString stem = QCoreApplication::applicationDirPath() + QStringLiteral("/dimmed-")
            + language;
        bright.save(stem + QStringLiteral("-before.png"));
        dimmed.save(stem + QStringLiteral("-after.png"));
    }
    // Ended first, so that the next row starts with the pointer elsewhere.
    QVERIFY2(ui.clickBoxCancel(), qPrintable(ui.errorString()));
    QVERIFY2(ui.waitForMessageBoxClosed(), qPrintable(ui.errorString()));
    QVERIFY2(ui.clickFirstPageCancel(), qPrintable(ui.errorString()));
    QVERIFY(exitsWithZero(machine));
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QStringLiteral("; "))));
}

void tst_EndToEnd::uninstall_data()
{
    QTest::addColumn<bool>("clickGameResources");
    QTest::addColumn<bool>("clickUserData");
    QTest::addColumn<bool>("userData");
    QTest::addColumn<bool>("game");
    QTest::newRow("defaults: user data, no game resources") << false << false << true << false;
    // Checking the game resources checks the user data and locks it.
    QTest::newRow("game resources") << true << false << true << true;
    QTest::newRow("neither") << false << true << false << false;
}

void tst_EndToEnd::uninstall()
{
    QFETCH(bool, clickGameResources);
    QFETCH(bool, clickUserData);
    QFETCH(bool, userData);
    QFETCH(bool, game);
    StagedMachine machine;
    QVERIFY2(machine.isValid(), qPrintable(machine.errorString()));

    const std::unique_ptr<UiDriver> driver = startOnTheFirstPage(machine);
    QVERIFY(driver);
    UiDriver &ui = *driver;
    if (clickGameResources)
        QVERIFY2(ui.clickGameResources(), qPrintable(ui.errorString()));
    if (clickUserData)
        QVERIFY2(ui.clickUserData(), qPrintable(ui.errorString()));
    QVERIFY2(ui.clickFirstPageOk(), qPrintable(ui.errorString()));
    QVERIFY2(ui.waitForMessageBox(), qPrintable(ui.errorString()));
    QVERIFY2(ui.clickBoxOk(), qPrintable(ui.errorString()));
    QVERIFY(finish(machine, ui));
    QVERIFY2(QFileInfo::exists(machine.installDir() + QStringLiteral("/del.bat")) || game,
             "the script is left behind");
    QVERIFY(scriptHasRun(machine));

    checkUninstalled(machine, userData, game);
    const Events expected = Events {event("qrv_uninstall_show", true, false, {{"page", "before"}})}
        + road(userData, game, true);
    QCOMPARE(actions(machine.events()), expected);
}

void tst_EndToEnd::launcherRunning()
{
    StagedMachine machine;
    QVERIFY2(machine.isValid(), qPrintable(machine.errorString()));
    // The launcher runs from its version folder, where the staged file of that name lay.
    const QString versionDir = machine.staged().list(QStringLiteral("versionDirs")).value(0);
    QVERIFY(QFile::remove(versionDir + QStringLiteral("/QRV.exe")));
    HelperProcess launcher(versionDir, QStringLiteral("QRV.exe"),
                           machine.environment(m_display->name()));
    QVERIFY(launcher.start());

    const std::unique_ptr<UiDriver> driver = startOnTheFirstPage(machine);
    QVERIFY(driver);
    UiDriver &ui = *driver;
    QVERIFY2(ui.clickFirstPageOk(), qPrintable(ui.errorString()));
    // The close-launcher box; its OK ends the launcher and the run starts without the last
    // confirmation.
    QVERIFY2(ui.waitForMessageBox(), qPrintable(ui.errorString()));
    QVERIFY(launcher.isRunning());
    QVERIFY2(ui.clickBoxOk(), qPrintable(ui.errorString()));
    QVERIFY(launcher.waitForExit(30000));
    QVERIFY(finish(machine, ui));
    QVERIFY(scriptHasRun(machine));

    checkUninstalled(machine, true, false);
    const Events expected = Events {event("qrv_uninstall_show", true, false, {{"page", "before"}})}
        + road(true, false, false);
    QCOMPARE(actions(machine.events()), expected);
}

void tst_EndToEnd::gameRunning()
{
    StagedMachine machine;
    QVERIFY2(machine.isValid(), qPrintable(machine.errorString()));
    const QString gameDir = machine.staged().list(QStringLiteral("gameDirs")).value(0);
    const QString gameExe = machine.staged().value(QStringLiteral("gameStartName"));
    QVERIFY(QFile::remove(gameDir + QLatin1Char('/') + gameExe));
    HelperProcess game(gameDir, gameExe, machine.environment(m_display->name()));
    QVERIFY(game.start());
    const QStringList before = machine.stagedTree();

    const std::unique_ptr<UiDriver> driver = startOnTheFirstPage(machine);
    QVERIFY(driver);
    UiDriver &ui = *driver;
    QVERIFY2(ui.clickFirstPageOk(), qPrintable(ui.errorString()));
    // The running-game box: its OK closes it, the first page stays and nothing is removed.
    QVERIFY2(ui.waitForMessageBox(), qPrintable(ui.errorString()));
    QVERIFY2(ui.clickBoxOk(), qPrintable(ui.errorString()));
    QVERIFY2(ui.waitForMessageBoxClosed(), qPrintable(ui.errorString()));
    QCOMPARE(ui.mainWindow().size(), UiDriver::firstPageSize);
    checkNothingRemoved(machine, before);

    // Once the game has ended, the next OK goes on.
    game.stop();
    QVERIFY2(ui.waitForTelemetry(machine.eventsFile(), machine.receiverLog(),
                                 QStringLiteral("qrv_uninstall_click"), QStringLiteral("before")),
             qPrintable(ui.errorString()));
    QVERIFY2(ui.clickFirstPageOk(), qPrintable(ui.errorString()));
    QVERIFY2(ui.waitForMessageBox(), qPrintable(ui.errorString()));
    QVERIFY2(ui.clickBoxOk(), qPrintable(ui.errorString()));
    QVERIFY(finish(machine, ui));
    QVERIFY(scriptHasRun(machine));

    checkUninstalled(machine, true, false);
    const Events expected = Events {event("qrv_uninstall_show", true, false, {{"page", "before"}}),
                                    event("qrv_uninstall_click", true, false,
                                          {{"page", "before"}, {"button", "uninstall"}})}
        + road(true, false, true);
    QCOMPARE(actions(machine.events()), expected);
}

namespace {
bool plantUserFiles(const QStringList &files)
{
    for (const QString &file : files) {
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write("mine\n") != 5)
            return false;
    }
    return true;
}
} // namespace

bool tst_EndToEnd::uninstallEverything(StagedMachine &machine)
{
    const std::unique_ptr<UiDriver> driver = startOnTheFirstPage(machine);
    if (!driver)
        return false;
    UiDriver &ui = *driver;
    if (!ui.clickGameResources() || !ui.clickFirstPageOk() || !ui.waitForMessageBox()
        || !ui.clickBoxOk()) {
        qWarning("%s", qPrintable(ui.errorString()));
        return false;
    }
    return finish(machine, ui);
}

// Game paths registered where the user's and other programs' files lie, and a Start-menu name
// that climbs into the documents, with both boxes checked: the engine and the script take the
// launcher and leave every one of those places as it was.
void tst_EndToEnd::hostileGamePathsAndStartMenu()
{
    QJsonObject config = StagedLauncher::demoConfig();
    config.insert(QStringLiteral("StartMenuDir"), QStringLiteral("../../home/Documents/thesis"));
    StagedMachine machine(QStringLiteral("en-us"), config, QStringLiteral("Games/Quorvane"));
    QVERIFY2(machine.isValid(), qPrintable(machine.errorString()));
    const QString home = QFileInfo(machine.staged().value(QStringLiteral("desktop"))).path();
    const QString root = machine.root();
    const QStringList kept = {home + QStringLiteral("/Documents/report.doc"),
                              home + QStringLiteral("/Documents/thesis/chapter1.doc"),
                              home + QStringLiteral("/Pictures/2023.07.14.1/beach.jpg"),
                              root + QStringLiteral("/Games/Other/other.exe")};
    QVERIFY(plantUserFiles(kept));
    const QString productKey = machine.staged().value(QStringLiteral("productKey"));
    const QStringList games
        = {home + QStringLiteral("/Documents"), home + QStringLiteral("/Pictures/"),
           machine.installDir() + QStringLiteral("/.."), home};
    QRV_REQUIRE_IN_SANDBOX(games + kept);
    for (int i = 0; i < games.size(); ++i)
        machine.setRegistryValue(productKey + QStringLiteral("\\hostile%1").arg(i),
                                 QStringLiteral("GameInstallPath"), games.at(i));

    QVERIFY(uninstallEverything(machine));
    QVERIFY(scriptHasRun(machine));

    for (const QString &file : kept)
        QVERIFY2(QFileInfo::exists(file), qPrintable(file));
    QVERIFY(!QFileInfo::exists(machine.installDir()));
    QVERIFY(QFileInfo::exists(machine.staged().value(QStringLiteral("foreignAppData"))));
    QVERIFY(QFileInfo::exists(root + QStringLiteral("/other-program/other.exe")));
    QCOMPARE(actions(machine.events()),
             Events {event("qrv_uninstall_show", true, false, {{"page", "before"}})}
                 + road(true, true, true));
}

// An installation folder whose name holds double quotes (legal here) cannot stand in the
// script between quotes: no script is written, and the home with everything in it stays.
void tst_EndToEnd::installationNameTheScriptCannotQuote()
{
    StagedMachine machine(QStringLiteral("en-us"), StagedLauncher::demoConfig(),
                          QStringLiteral("Games/..\"\""));
    QVERIFY2(machine.isValid(), qPrintable(machine.errorString()));
    const QString home = QFileInfo(machine.staged().value(QStringLiteral("desktop"))).path();
    const QStringList kept = {home + QStringLiteral("/.ssh/id_ed25519"),
                              home + QStringLiteral("/Documents/report.doc"),
                              machine.root() + QStringLiteral("/Games/Other/other.exe")};
    QVERIFY(plantUserFiles(kept));

    QVERIFY(uninstallEverything(machine));
    QVERIFY(UiDriver::waitUntil([&] { return !machine.hasRunningProcess(); }, 30000));

    for (const QString &file : kept)
        QVERIFY2(QFileInfo::exists(file), qPrintable(file));
    QVERIFY(QFileInfo::exists(machine.staged().value(QStringLiteral("foreignAppData"))));
    QVERIFY(!QFileInfo::exists(machine.installDir() + QStringLiteral("/del.bat")));
    QVERIFY(QFileInfo::exists(machine.installDir() + QStringLiteral("/uninstall.exe")));
    QVERIFY(!QFileInfo::exists(machine.installDir() + QStringLiteral("/launcher.exe")));
    QFile log(machine.programLog());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("No del.bat: the installation directory cannot be quoted"));
}

// A launcher started from the pictures folder, a package whose AppId "." would name the folder
// of every package of its game, and a "del.bat" planted as a link to the user's thesis: both
// boxes checked, the whole road and the script; what the places hold beside the launcher stays.
void tst_EndToEnd::hostilePlaces_data()
{
    QTest::addColumn<QString>("installName");
    QTest::addColumn<QJsonObject>("changes"); // to the demo configuration
    QTest::addColumn<QStringList>("kept"); // relative to the machine, planted before the run
    QTest::addColumn<bool>("installationGone");
    QTest::addColumn<QString>("scriptLinkedTo"); // one of `kept`, or empty: no planted del.bat
    QTest::newRow("started from the pictures folder")
        << "home/Pictures" << QJsonObject()
        << QStringList {"home/Pictures/2023.07.14.1/beach.jpg", "home/Pictures/cat.png"} << false
        << QString();
    QTest::newRow("package with AppId \".\"")
        << "launcher" << QJsonObject {{"PackageType", true}, {"AppId", "."}}
        << QStringList {"appdata/Corvalith/QRV/standalone/1_0/ember/2002/settings.json"} << true
        << QString();
    QTest::newRow("del.bat planted as a link to the thesis")
        << "launcher" << QJsonObject() << QStringList {"home/Documents/thesis.txt"} << true
        << "home/Documents/thesis.txt";
}

void tst_EndToEnd::hostilePlaces()
{
    QFETCH(QString, installName);
    QFETCH(QJsonObject, changes);
    QFETCH(QStringList, kept);
    QFETCH(bool, installationGone);
    QFETCH(QString, scriptLinkedTo);
    QJsonObject config = StagedLauncher::demoConfig();
    for (auto it = changes.begin(); it != changes.end(); ++it)
        config.insert(it.key(), it.value());
    StagedMachine machine(QStringLiteral("en-us"), config, installName);
    QVERIFY2(machine.isValid(), qPrintable(machine.errorString()));
    for (QString &file : kept)
        file = machine.root() + QLatin1Char('/') + file;
    QVERIFY(plantUserFiles(kept));
    if (!scriptLinkedTo.isEmpty())
        QVERIFY(QFile::link(machine.root() + QLatin1Char('/') + scriptLinkedTo,
                            machine.installDir() + QStringLiteral("/del.bat")));

    QVERIFY(uninstallEverything(machine));
    QVERIFY(scriptHasRun(machine));
    for (const QString &file : kept) {
        QFile f(file);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(file));
        QCOMPARE(f.readAll(), QByteArray("mine\n"));
    }
    QVERIFY(QFileInfo::exists(machine.staged().value(QStringLiteral("foreignAppData"))));
    QCOMPARE(QFileInfo::exists(machine.installDir()), !installationGone);
    QVERIFY(!QFileInfo::exists(machine.installDir() + QStringLiteral("/uninstall.exe")));
}

// Game paths at the operating system's own folders and the shared roots of the real machine. The
// program runs where a guard failure harms nothing: in a mount namespace of its own with the root
// read-only and only the machine's folder writable, under strace, which records every removal
// it tries, also the ones the read-only root would block. None may lie outside the machine.
void tst_EndToEnd::systemFoldersUnderAReadOnlyRoot()
{
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        QSKIP("strace or unshare is missing");
    StagedMachine machine(QStringLiteral("en-us"), StagedLauncher::demoConfig(),
                          QStringLiteral("Games/Quorvane"));
    QVERIFY2(machine.isValid(), qPrintable(machine.errorString()));
    const QString root = QFileInfo(machine.root()).canonicalFilePath();
    const QString trace = root + QStringLiteral("/removals.trace");
    // The wrapper refuses to start the program unless the root is read-only and the machine's
    // folder writable in its namespace.
    const QString script = QStringLiteral(
        "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro / && ! [ -w / ] && ! [ -w /usr ] "
        "&& ! [ -w /etc ] && [ -w \"$1\" ] || exit 97; shift; exec \"$@\"");
    const QStringList wrapper = {QStringLiteral("unshare"),
                                 QStringLiteral("-m"),
                                 QStringLiteral("--propagation"),
                                 QStringLiteral("private"),
                                 QStringLiteral("bash"),
                                 QStringLiteral("-c"),
                                 script,
                                 QStringLiteral("bash"),
                                 root,
                                 QStringLiteral("strace"),
                                 QStringLiteral("-f"),
                                 QStringLiteral("-qq"),
                                 QStringLiteral("-y"),
                                 QStringLiteral("-e"),
                                 QStringLiteral("trace=unlink,unlinkat,rmdir"),
                                 QStringLiteral("-o"),
                                 trace};
    {
        QProcess probe;
        probe.start(wrapper.first(), wrapper.mid(1, 8) + QStringList {QStringLiteral("true")});
        if (!probe.waitForFinished(20000) || probe.exitCode() != 0)
            QSKIP("no private mount namespace with a read-only root here");
    }

    const QStringList games = {"/usr/share/doc/bash",
                               "/usr",
                               "/etc",
                               "/opt",
                               "/srv",
                               "/var",
                               "/home",
                               "/mnt",
                               "/media",
                               "/boot",
                               "/lib",
                               "/bin",
                               "/"};
    const QString productKey = machine.staged().value(QStringLiteral("productKey"));
    for (int i = 0; i < games.size(); ++i)
        machine.setRegistryValue(productKey + QStringLiteral("\\system%1").arg(i),
                                 QStringLiteral("GameInstallPath"), games.at(i));

    machine.startUninstaller(m_display->name(), wrapper);
    const qint64 pid = machine.uninstallerPid();
    QVERIFY2(pid > 0, qPrintable(machine.programOutput()));
    UiDriver ui(m_display->name(), pid);
    ui.setProgramLog(machine.programLog());
    QVERIFY2(ui.waitForMainWindow(UiDriver::firstPageSize), qPrintable(ui.errorString()));
    QVERIFY2(ui.clickGameResources(), qPrintable(ui.errorString()));
    QVERIFY2(ui.clickFirstPageOk(), qPrintable(ui.errorString()));
    QVERIFY2(ui.waitForMessageBox(), qPrintable(ui.errorString()));
    QVERIFY2(ui.clickBoxOk(), qPrintable(ui.errorString()));
    // The wrapper ends with the last process it traces: the program, then its script.
    QVERIFY(finish(machine, ui));
    QVERIFY(scriptHasRun(machine));

    QFile log(trace);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QRegularExpression removal(QStringLiteral(
        "(unlink|unlinkat|rmdir)\\((?:AT_FDCWD, |\\d+<([^>]*)>, )?\"((?:[^\"\\\\]|\\\\.)*)\""));
    QStringList outside;
    int removals = 0;
    for (const QByteArray &line : log.readAll().split('\n')) {
        const QRegularExpressionMatch match = removal.match(QString::fromUtf8(line));
        if (!match.hasMatch())
            continue;
        ++removals;
        QString path = match.captured(3);
        if (!match.captured(2).isEmpty())
            path = match.captured(2) + QLatin1Char('/') + path;
        if (!path.startsWith(root + QLatin1Char('/')))
            outside << QString::fromUtf8(line);
    }
    QVERIFY2(removals > 0, "the trace holds no removal at all");
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QLatin1Char('\n'))));
    QVERIFY(!QFileInfo::exists(machine.installDir()));
}

// A process of the user swaps folders of the installation, of the games folder, of the game and
// of the user data for links, in a loop, while the program takes the whole road with both boxes
// checked. Inside an anchor (a version folder and its subfolder, the game's subfolder, a folder
// of the user data) the links lead to the user's thesis: nothing there is ever followed. At the
// registered game folder and the games folder above it the path is followed, as a game moved
// elsewhere is, so those links lead to the documents folder itself (the games folder's through a
// folder whose "ember" leads there), which the guard refuses: the documents stay whole, and
// everything of the launcher goes wherever the swaps left it.
void tst_EndToEnd::foldersSwappedForLinksWhileItRuns()
{
    StagedMachine machine;
    QVERIFY2(machine.isValid(), qPrintable(machine.errorString()));
    const QString home = QFileInfo(machine.staged().value(QStringLiteral("desktop"))).path();
    const QString documents = home + QStringLiteral("/Documents");
    const QString thesis = documents + QStringLiteral("/thesis");
    QStringList kept;
    for (int i = 1; i <= 5; ++i)
        kept << thesis + QStringLiteral("/chapter%1.txt").arg(i);
    kept << documents + QStringLiteral("/letter.txt") << documents + QStringLiteral("/data/notes.txt");
    QVERIFY(plantUserFiles(kept));
    const QString shelf = home + QStringLiteral("/shelf");
    QVERIFY(QDir().mkpath(shelf));
    QVERIFY(QFile::link(documents, shelf + QStringLiteral("/ember")));
    const QString install = machine.installDir();
    const QString userData = machine.staged().value(QStringLiteral("userDataDir"));
    // Each folder with what the link that takes its place leads to.
    const QList<QPair<QString, QString>> swapped
        = {{install + QStringLiteral("/2.3.0.12/resources"), thesis},
           {install + QStringLiteral("/2.3.0.12"), thesis},
           {install + QStringLiteral("/games/ember/data"), thesis},
           {install + QStringLiteral("/games/ember"), documents},
           {install + QStringLiteral("/games"), shelf},
           {userData + QStringLiteral("/logs"), thesis}};
    // Each folder is exchanged with a link beside it, inside what goes whole.
    QStringList pairs;
    for (const auto &folder : swapped) {
        QVERIFY2(QFileInfo(folder.first).isDir(), qPrintable(folder.first));
        const QFileInfo info(folder.first);
        const QString link
            = info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral("-swap");
        QVERIFY(QFile::link(folder.second, link));
        pairs << folder.first << link;
    }
    QRV_REQUIRE_IN_SANDBOX(pairs + kept);

    QProcess swapper;
    swapper.start(QStringLiteral(QRV_SWAPPER_EXE), pairs);
    QVERIFY(swapper.waitForStarted());
    QVERIFY(swapper.waitForReadyRead(10000));
    QVERIFY(uninstallEverything(machine));
    QVERIFY(scriptHasRun(machine));
    swapper.kill();
    swapper.waitForFinished();

    for (const QString &file : kept)
        QVERIFY2(QFileInfo::exists(file), qPrintable(file));
    for (const QString &gone : {install, userData})
        QVERIFY2(!QFileInfo::exists(gone) && !QFileInfo(gone).isSymLink(), qPrintable(gone));
    QVERIFY(QFileInfo::exists(machine.staged().value(QStringLiteral("foreignAppData"))));
    QCOMPARE(actions(machine.events()),
             Events {event("qrv_uninstall_show", true, false, {{"page", "before"}})}
                 + road(true, true, true));
}

QRV_TEST_MAIN(tst_EndToEnd)
#include "tst_endtoend.moc"
