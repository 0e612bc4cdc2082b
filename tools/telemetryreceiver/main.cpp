// The telemetry receiver: stands in for the telemetry service on a loopback port. It checks
// each batch's digest and signature with the shared key, answers 200 to a good batch and 401
// to a bad one, and appends every event of a good batch as one JSON line to its output file.

#include "loopbackhttpserver.h"
#include "reportsettings.h"
#include "telemetrybatchcheck.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("telemetryreceiver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Receives signed telemetry batches on 127.0.0.1 and stores their events."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on (0: any free port)."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption outputOption(
        QStringLiteral("output"), QStringLiteral("File that receives one JSON line per event."),
        QStringLiteral("file"), QStringLiteral("telemetry.jsonl"));
    const QCommandLineOption keyOption(QStringLiteral("key"),
                                       QStringLiteral("Signing key (default: the build's key)."),
                                       QStringLiteral("key"), QStringLiteral(QRV_REPORT_SIGN_KEY));
    parser.addOptions({portOption, outputOption, keyOption});
    parser.process(app);

    QTextStream err(stderr);
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        err << "telemetryreceiver: bad port " << parser.value(portOption) << '\n';
        return 2;
    }
    const QString outputPath = parser.value(outputOption);
    QFile output(outputPath);
    if (!output.open(QIODevice::WriteOnly | QIODevice::Append)) {
        err << "telemetryreceiver: cannot open " << outputPath << ": " << output.errorString()
            << '\n';
        return 2;
    }

    const TelemetryBatchCheck checker(parser.value(keyOption).toUtf8());
    LoopbackHttpServer server;
    server.setHandler([&](const HttpRequest &request, QTcpSocket *socket) {
        const TelemetryBatchCheck::Result result = checker.check(request);
        if (result.status == 200) {
            for (const QJsonValue &event : result.events) {
                const QJsonDocument line = event.isObject() ? QJsonDocument(event.toObject())
                                                            : QJsonDocument(QJsonArray {event});
                output.write(line.toJson(QJsonDocument::Compact) + '\n');
            }
            output.flush();
            err << "telemetryreceiver: stored " << result.events.size() << " events\n";
        } else {
            err << "telemetryreceiver: refused a batch (" << result.status << "): " << result.reason
                << '\n';
        }
        err.flush();
        LoopbackHttpServer::respond(socket, result.status,
                                    result.status == 200 ? QByteArrayLiteral("{\"code\":0}")
                                                         : QByteArray(),
                                    {{"Content-Type", "application/json"}});
    });
    if (!server.listen(static_cast<quint16>(port))) {
        err << "telemetryreceiver: cannot listen on port " << port << '\n';
        return 2;
    }
    std::printf("telemetryreceiver listening on http://127.0.0.1:%u/\n", server.port());
    std::fflush(stdout);
    return app.exec();
}
