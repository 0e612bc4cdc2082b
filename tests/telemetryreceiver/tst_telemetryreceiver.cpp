#include "datacenter.h"
#include "logcapture.h"
#include "reporter.h"
#include "reportsettings.h"
#include "testsandbox.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The receiver as its own process, as the demo runs it: the reporter's batches are accepted and
// stored, forged ones refused.
class tst_TelemetryReceiver : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void storesEveryEventOfAGoodBatch();
    void acceptsOnlyAWellSignedBatch_data();
    void acceptsOnlyAWellSignedBatch();
    void anotherKeyRefusesTheReportersBatches();

private:
    bool startReceiver(const QStringList &extra = {});
    QList<QJsonObject> storedEvents() const;
    int post(const QByteArray &body, const QMap<QByteArray, QByteArray> &headers);

    QTemporaryDir dir;
    QProcess *receiver = nullptr;
    QString url;
    LogCapture *log = nullptr;
};

void tst_TelemetryReceiver::init()
{
    log = new LogCapture;
}

void tst_TelemetryReceiver::cleanup()
{
    if (receiver) {
        receiver->kill();
        receiver->waitForFinished(5000);
        delete receiver;
        receiver = nullptr;
    }
    QFile::remove(dir.filePath(QStringLiteral("events.jsonl")));
    delete log;
    log = nullptr;
}

bool tst_TelemetryReceiver::startReceiver(const QStringList &extra)
{
    receiver = new QProcess;
    receiver->setProcessChannelMode(QProcess::SeparateChannels);
    receiver->start(QStringLiteral(QRV_TELEMETRY_RECEIVER),
                    QStringList {QStringLiteral("--port"), QStringLiteral("0"),
                                 QStringLiteral("--output"),
                                 dir.filePath(QStringLiteral("events.jsonl"))}
                        + extra);
    if (!receiver->waitForStarted(5000))
        return false;
    const QRegularExpression listening(
        QStringLiteral("listening on (http://127\\.0\\.0\\.1:\\d+/)"));
    QString out;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        receiver->waitForReadyRead(200);
        out += QString::fromUtf8(receiver->readAllStandardOutput());
        const QRegularExpressionMatch match = listening.match(out);
        if (match.hasMatch()) {
            url = match.captured(1) + QStringLiteral("report");
            return true;
        }
    }
    return false;
}

QList<QJsonObject> tst_TelemetryReceiver::storedEvents() const
{
    QList<QJsonObject> events;
    QFile file(dir.filePath(QStringLiteral("events.jsonl")));
    if (!file.open(QIODevice::ReadOnly))
        return events;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            events.append(QJsonDocument::fromJson(line).object());
    }
    return events;
}

int tst_TelemetryReceiver::post(const QByteArray &body, const QMap<QByteArray, QByteArray> &headers)
{
    QNetworkAccessManager manager;
    QNetworkRequest request {QUrl(url)};
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request.setRawHeader(it.key(), it.value());
    QNetworkReply *reply = manager.post(request, body);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!finished.wait(10000))
        return -1;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    delete reply;
    return status;
}

void tst_TelemetryReceiver::storesEveryEventOfAGoodBatch()
{
    QVERIFY(startReceiver());
    DataCenter::instance()->config.ReportUrl = url;
    Reporter reporter;
    reporter.report(ReportDefine::QRV_UNINSTALL_SHOW,
                    {{QStringLiteral("page"), QStringLiteral("first")}});
    QTRY_COMPARE(storedEvents().size(), 1);
    QTRY_VERIFY(
        log->messages().contains(QStringLiteral("Reporter success, data:  \"{\\\"code\\\":0}\"")));
    reporter.report(ReportDefine::QRV_UNINSTALL_CLICK,
                    {{QStringLiteral("button"), QStringLiteral("ok")}});
    QTRY_COMPARE(storedEvents().size(), 2);

    const QList<QJsonObject> events = storedEvents();
    QCOMPARE(events.at(0)["uploadContent"]["logInfo"]["action_name"].toString(),
             QStringLiteral("qrv_uninstall_show"));
    QCOMPARE(events.at(1)["uploadContent"]["logInfo"]["c_body"]["button"].toString(),
             QStringLiteral("ok"));
    QVERIFY(events.at(0)["msgId"].toString() != events.at(1)["msgId"].toString());
}

void tst_TelemetryReceiver::acceptsOnlyAWellSignedBatch_data()
{
    QTest::addColumn<QByteArray>("spoil");
    QTest::addColumn<int>("status");
    QTest::newRow("signed as the reporter signs") << QByteArray() << 200;
    QTest::newRow("body changed after signing") << QByteArray("body") << 401;
    QTest::newRow("digest of another body") << QByteArray("md5") << 401;
    QTest::newRow("signed with another key") << QByteArray("key") << 401;
    QTest::newRow("date changed after signing") << QByteArray("date") << 401;
    QTest::newRow("no signature") << QByteArray("authorization") << 401;
    QTest::newRow("well signed, but no array") << QByteArray("object") << 400;
}

void tst_TelemetryReceiver::acceptsOnlyAWellSignedBatch()
{
    QFETCH(QByteArray, spoil);
    QFETCH(int, status);
    QVERIFY(startReceiver());

    const QByteArray body = spoil == "object"
        ? QByteArray("{\n    \"msgId\": \"forged\"\n}\n")
        : QByteArray("[\n    {\n        \"msgId\": \"forged\"\n    }\n]\n");
    const QByteArray sentBody = spoil == "body" ? body + ' ' : body;
    const QByteArray md5
        = QCryptographicHash::hash(spoil == "md5" ? "[]\n" : body, QCryptographicHash::Md5).toHex();
    const QByteArray date = QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    const QByteArray key = spoil == "key" ? "forgedkey00000" : QRV_REPORT_SIGN_KEY;
    const QByteArray signedText = "POST\n" + md5 + "\napplication/json\n" + date + "\nsha1\n" + key;
    QMap<QByteArray, QByteArray> headers {
        {"Content-Type", "application/json"},
        {"Content-MD5", md5},
        {"Date", spoil == "date" ? date + '1' : date},
        {"cms-signature", "sha1"},
        {"Authorization", QCryptographicHash::hash(signedText, QCryptographicHash::Sha1).toHex()}};
    if (spoil == "authorization")
        headers.remove("Authorization");
    QCOMPARE(post(sentBody, headers), status);
    QCOMPARE(storedEvents().size(), status == 200 ? 1 : 0);
}

void tst_TelemetryReceiver::anotherKeyRefusesTheReportersBatches()
{
    QVERIFY(startReceiver({QStringLiteral("--key"), QStringLiteral("anotherkey0000")}));
    DataCenter::instance()->config.ReportUrl = url;
    Reporter reporter;
    reporter.report(ReportDefine::QRV_UNINSTALL_SHOW, {});
    QTRY_VERIFY(
        !log->messages().filter(QStringLiteral("Reporter failed, statusCode:  401 ")).isEmpty());
    QCOMPARE(storedEvents().size(), 0);
}

QRV_TEST_MAIN(tst_TelemetryReceiver)
#include "tst_telemetryreceiver.moc"
