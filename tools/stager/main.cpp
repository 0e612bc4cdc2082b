#include "datacenter.h"
#include "stager.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTextStream>

namespace {
QFile *programLog = nullptr;

// The product code the stager borrows logs as the uninstaller does (the report address, the
// chosen language, the registry schema); that belongs in a file, not between the lines of the
// stager's report.
void logToFile(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (programLog && programLog->isOpen()) {
        programLog->write(message.toUtf8() + '\n');
        programLog->flush();
    }
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Stages a launcher installation in one directory: installation tree, desktop links, "
        "Start-menu folder, user data and registry hives. Prints where everything lies and "
        "writes <root>/stage.json and <root>/env.sh; the log of the product code it uses goes "
        "to <root>/stager.log."));
    parser.addHelpOption();
    const QCommandLineOption root(QStringLiteral("root"), QStringLiteral("Directory to stage in."),
                                  QStringLiteral("dir"));
    const QCommandLineOption config(QStringLiteral("config"),
                                    QStringLiteral("Product configuration (JSON)."),
                                    QStringLiteral("file"));
    const QCommandLineOption uninstaller(QStringLiteral("uninstaller"),
                                         QStringLiteral("Executable to copy in as uninstall.exe."),
                                         QStringLiteral("exe"));
    const QCommandLineOption language(QStringLiteral("language"),
                                      QStringLiteral("Stored UI language (default en-us)."),
                                      QStringLiteral("code"), QStringLiteral("en-us"));
    const QCommandLineOption source(QStringLiteral("source"),
                                    QStringLiteral("Stored install source."),
                                    QStringLiteral("text"), QStringLiteral("official_site"));
    const QCommandLineOption reportUrl(QStringLiteral("report-url"),
                                       QStringLiteral("Replaces the configuration's ReportUrl."),
                                       QStringLiteral("url"));
    const QCommandLineOption installName(
        QStringLiteral("install-name"),
        QStringLiteral("Name of the installation folder in the root (default launcher)."),
        QStringLiteral("name"), QStringLiteral("launcher"));
    const QCommandLineOption systemTools(
        QStringLiteral("system-tools"),
        QStringLiteral("Folder of the stand-in Windows tools (default: the build's)."),
        QStringLiteral("dir"), Stager::defaultSystemTools());
    parser.addOptions(
        {root, config, uninstaller, language, source, reportUrl, installName, systemTools});
    parser.process(app);

    QTextStream err(stderr);
    if (!parser.isSet(root) || !parser.isSet(config)) {
        err << "stager: --root and --config are required\n";
        return 2;
    }
    Stager::Options options;
    options.root = parser.value(root);
    options.configFile = parser.value(config);
    options.uninstaller = parser.value(uninstaller);
    options.language = parser.value(language);
    options.source = parser.value(source);
    options.reportUrl = parser.value(reportUrl);
    options.installName = parser.value(installName);
    options.systemTools = parser.value(systemTools);

    QDir().mkpath(options.root);
    static QFile log(QDir(options.root).absoluteFilePath(QStringLiteral("stager.log")));
    if (log.open(QIODevice::WriteOnly | QIODevice::Truncate))
        programLog = &log;
    // The data centre first looks for the configuration record at the end of the running
    // executable. The stager is never stamped (it reads --config), so that search always fails and
    // its line would read as a fault of the staged machine: the centre is made before the log.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    DataCenter::instance();
    qInstallMessageHandler(logToFile);

    Stager stager(options);
    if (!stager.stage()) {
        err << "stager: " << stager.errorString() << '\n';
        return 1;
    }

    QTextStream out(stdout);
    const QJsonObject manifest = stager.manifest();
    for (auto it = manifest.begin(); it != manifest.end(); ++it) {
        if (it.value().isArray()) {
            for (const QJsonValue &v : it.value().toArray())
                out << it.key() << ": " << v.toString() << '\n';
        } else {
            out << it.key() << ": " << it.value().toString() << '\n';
        }
    }
    return 0;
}
