// Takes a running uninstaller through the whole uninstall by itself, with the input events a
// person would make: first page (with the chosen options), OK, the last confirmation's
// Uninstall, the progress page, the finished page's button. The demo's --auto runs it.

#include "uidriver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Drives the uninstaller's window on an X display through the uninstall."));
    parser.addHelpOption();
    const QCommandLineOption display(QStringLiteral("display"), QStringLiteral("X display."),
                                     QStringLiteral("name"));
    const QCommandLineOption pid(QStringLiteral("pid"), QStringLiteral("The uninstaller's pid."),
                                 QStringLiteral("pid"));
    const QCommandLineOption log(QStringLiteral("log"),
                                 QStringLiteral("Its debug log (output.txt)."),
                                 QStringLiteral("file"));
    const QCommandLineOption gameResources(QStringLiteral("game-resources"),
                                           QStringLiteral("Check Also Delete Game Resources."));
    const QCommandLineOption keepUserData(QStringLiteral("keep-user-data"),
                                          QStringLiteral("Uncheck Clear User Data."));
    parser.addOptions({display, pid, log, gameResources, keepUserData});
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    if (!parser.isSet(display) || !parser.isSet(pid) || !parser.isSet(log)) {
        err << "uidriver: --display, --pid and --log are required\n";
        return 2;
    }
    UiDriver driver(parser.value(display), parser.value(pid).toLongLong());
    driver.setProgramLog(parser.value(log));
    const auto step = [&](bool ok, const QString &done) {
        if (!ok) {
            err << "uidriver: " << driver.errorString() << '\n';
            return false;
        }
        out << "  " << done << '\n';
        out.flush();
        return true;
    };

    if (!step(driver.waitForMainWindow(UiDriver::firstPageSize), QStringLiteral("first page")))
        return 1;
    if (parser.isSet(gameResources)
        && !step(driver.clickGameResources(), QStringLiteral("checked Also Delete Game Resources")))
        return 1;
    if (parser.isSet(keepUserData) && !parser.isSet(gameResources)
        && !step(driver.clickUserData(), QStringLiteral("unchecked Clear User Data")))
        return 1;
    if (!step(driver.clickFirstPageOk(), QStringLiteral("clicked OK"))
        || !step(driver.waitForMessageBox(), QStringLiteral("last confirmation"))
        || !step(driver.clickBoxOk(), QStringLiteral("clicked Uninstall"))
        || !step(driver.waitForMainWindow(UiDriver::runPageSize), QStringLiteral("progress page"))
        || !step(driver.waitForLogLine(QStringLiteral("uninstall finish")),
                 QStringLiteral("finished page")))
        return 1;
    if (!step(driver.waitForReporterIdleAfter(QStringLiteral("uninstall finish")),
              QStringLiteral("telemetry settled")))
        return 1;
    if (!step(driver.clickFinishedButton(), QStringLiteral("clicked the finished page's button")))
        return 1;
    return 0;
}
