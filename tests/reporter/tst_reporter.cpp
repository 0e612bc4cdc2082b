/*
 * Tests drive a Reporter against a local TestHttpServer and check what reaches the wire and the
 * log. Before each test, init() builds a fresh LogCapture, server and Reporter, resets the
 * DataCenter config to the snapshot taken in initTestCase(), and points ReportUrl at the server's
 * /report path. Each test reports events, then waits on either the server's request list or on log
 * lines that start with the success or failure prefix. It then inspects the JSON body, the signing
 * headers, the batching order or the destructor's timing. cleanup() deletes the reporter first, so
 * any wait in its destructor still has a live server to answer it.
 */
#include "basehttpapi.h"
#include "datacenter.h"
#include "graphicsadapters.h"
#include "logcapture.h"
#include "pcinfo.h"
#include "registrysettings.h"
#include "reporter.h"
#include "reportsettings.h"
#include "testhttpserver.h"
#include "testsandbox.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QScreen>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Params = QMap<QString, QString>;

// Tests count log messages that start with these prefixes to learn how many batches have ended in
// success or in failure, since sending happens asynchronously.
const QString successLog = QStringLiteral("Reporter success, data: ");
const QString failureLog = QStringLiteral("Reporter failed, statusCode: ");

// Counts the captured messages that begin with the prefix.
int countStartingWith(const LogCapture *log, const QString &prefix)
{
    int n = 0;
    for (const QString &message : log->messages())
        n += message.startsWith(prefix);
    return n;
}

// Parses a request body as a JSON array of events; a body that is not a JSON array yields an empty
// array, so callers see zero events rather than a crash.
QJsonArray eventsOf(const HttpRequest &request)
{
    return QJsonDocument::fromJson(request.body).array();
}

// Lists the c_body.seq parameter of each event in the batch, in the order the events were sent;
// tests tag events with seq to trace which ones went in which batch.
QStringList sequenceOf(const HttpRequest &request)
{
    QStringList seq;
    for (const QJsonValue &event : eventsOf(request))
        seq.append(event[QLatin1String("uploadContent")][QLatin1String("logInfo")]
                        [QLatin1String("c_body")][QLatin1String("seq")]
                            .toString());
    return seq;
}

// Builds the decimal strings from..to inclusive, e.g. numbered(2, 101) gives "2" to "101", 100
// entries; from > to gives an empty list.
QStringList numbered(int from, int to)
{
    QStringList list;
    for (int i = from; i <= to; ++i)
        list.append(QString::number(i));
    return list;
}

// Keys of a JSON object in the order the text writes them, one nesting level below `member`.
bool keysInOrder(const QByteArray &text, const QStringList &keys)
{
    // Each key is searched only after the previous match, so a key listed twice (such as "qrv")
    // must occur twice, in that order.
    int last = -1;
    for (const QString &key : keys) {
        // The pattern includes the closing quote and colon, so a string value that equals a key
        // name is not mistaken for the key.
        const int at = text.indexOf('"' + key.toUtf8() + "\":", last + 1);
        // A missing key gives -1, which is never above last, so absence fails just like a wrong
        // order.
        if (at <= last)
            return false;
        last = at;
    }
    return true;
}

} // namespace

// QtTest runs the private slots in declaration order, calling init() before and cleanup() after
// each one, so every test starts with its own reporter, server and log.
class tst_Reporter : public QObject
{
    Q_OBJECT

private slots:
    // Runs once: captures the unmodified config as defaults and installs fixed GPU and CPU names,
    // so the device members of an event have known values.
    void initTestCase();
    void init();
    void cleanup();

    // The queue and the signed request.
    void oneEventIsSentAtOnceSigned();
    void batchTakesTheNewest100AndKeepsTheOldest();
    void eventsReportedWhileBusyGoWithTheNextReport();
    void failedBatchIsNeverSentAgain_data();
    void failedBatchIsNeverSentAgain();
    void largeAnswerIsBoundedAndTheReporterGoesOn_data();
    void largeAnswerIsBoundedAndTheReporterGoesOn();
    void destructorWhenIdleReturnsAtOnce();
    void destructorWaitsForABatchInFlight_data();
    void destructorWaitsForABatchInFlight();
    void emptyReportUrlKeepsTheReporterBusy();

    // The event.
    void eventHasEveryMemberWithItsType();
    void membersAreWrittenInKeyOrder();
    void bundleIdByRegion_data();
    void bundleIdByRegion();
    void actionName_data();
    void actionName();
    void gameKeyOverridesAParameter();
    void msgIdsDifferWithinOneMillisecond();
    void diskObjectsAreZeroWhenTheQueryFails();
    void deviceIdIsWrittenToTheProductKeyWhenNoneExists();
    void idsAndSourceComeFromTheRegistry();

private:
    // Reports one event and waits for the server to receive it; returns the first event of that
    // request, or an empty object if nothing arrived in time.
    QJsonObject reportOne(ReportActionType action, const Params &params, QByteArray *raw = nullptr);

    // Stands in for the install directory; disk-space members are measured on it, and it is
    // removed when the test object is destroyed.
    QTemporaryDir installDir;
    TestHttpServer *server = nullptr;
    Reporter *reporter = nullptr;
    LogCapture *log = nullptr;
    // Config as it was before any test touched it; init() restores it so one test's Region or
    // ReportUrl change never leaks into the next.
    ProductConfig defaults;
};

void tst_Reporter::initTestCase()
{
    QVERIFY(installDir.isValid());
    defaults = DataCenter::instance()->config;
    // These adapter names are the ones eventHasEveryMemberWithItsType expects, joined by a comma,
    // in the gpu member.
    GraphicsAdaptersHook::setAdapters(
        {QStringLiteral("Discrete Adapter"), QStringLiteral("Software Adapter")});
    // The processor name written here is what the event's cpu member must report.
    RegistrySettings cpu(
        QStringLiteral("HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0"));
    cpu.setValue(QStringLiteral("ProcessorNameString"), QStringLiteral("Example CPU @ 3.00GHz"));
    cpu.sync();
}

void tst_Reporter::init()
{
    // The log is created before the server and the reporter and deleted after them, so it covers
    // their whole lifetime.
    log = new LogCapture;
    server = new TestHttpServer(this);
    // The server checks each request's Authorization with this key; failedBatchIsNeverSentAgain
    // swaps in a different key to force a rejection.
    server->setTelemetryKey(QByteArrayLiteral(QRV_REPORT_SIGN_KEY));
    DataCenter *center = DataCenter::instance();
    center->config = defaults;
    // Sends every report to the local server; emptyReportUrlKeepsTheReporterBusy clears it to test
    // the no-URL path.
    center->config.ReportUrl = server->url(QStringLiteral("/report"));
    center->config.Region = QStringLiteral("cn");
    center->config.EnvValue = QStringLiteral("dev_a");
    center->config.LauncherVersion = QStringLiteral("1.2.3.4");
    center->config.InstallerSingleId = QStringLiteral("qrv-installer-single");
    center->installDir = installDir.path();
    // Built last, once the config and install directory it will use are in place.
    reporter = new Reporter;
}

void tst_Reporter::cleanup()
{
    // The reporter goes first: its destructor may wait on a batch in flight, and
    // destructorWaitsForABatchInFlight answers that batch from a timer owned by the server.
    delete reporter;
    reporter = nullptr;
    delete server;
    server = nullptr;
    delete log;
    log = nullptr;
}

QJsonObject tst_Reporter::reportOne(ReportActionType action, const Params &params, QByteArray *raw)
{
    // Counting beforehand makes the wait end on a new request, not on one left over from an
    // earlier report in the same test.
    const int before = server->requests().size();
    reporter->report(action, params);
    // qWaitFor gives up after its default timeout; the empty object then tells callers that
    // nothing was sent.
    if (!QTest::qWaitFor([&] { return server->requests().size() > before; }))
        return QJsonObject();
    const HttpRequest request = server->lastRequest();
    if (raw)
        *raw = request.body;
    // Only the first event of the batch is returned, so callers rely on the reporter being idle
    // (one event per request) when they call this.
    return eventsOf(request).at(0).toObject();
}

void tst_Reporter::oneEventIsSentAtOnceSigned()
{
    reporter->report(ReportDefine::QRV_UNINSTALL_SHOW,
                     {{QStringLiteral("page"), QStringLiteral("first")}});
    // QTRY_ macros spin the event loop until the condition holds or time runs out, since the send
    // and its answer are asynchronous.
    QTRY_COMPARE(server->requests().size(), 1);
    QTRY_COMPARE(countStartingWith(log, successLog), 1);
    QCOMPARE(server->statuses(), QList<int> {200});

    const HttpRequest request = server->lastRequest();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path(), QByteArray("/report"));
    QCOMPARE(eventsOf(request).size(), 1);
    // The body is indented JSON with four-space steps and a trailing newline, not compact JSON.
    QVERIFY(request.body.startsWith("[\n    {\n"));
    QVERIFY(request.body.endsWith("]\n"));

    // Content-MD5 is the lowercase hex MD5 of the exact body bytes, so any re-serialisation would
    // break it.
    const QByteArray md5 = request.header("Content-MD5");
    QCOMPARE(md5, QCryptographicHash::hash(request.body, QCryptographicHash::Md5).toHex());
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(request.header("cms-signature"), QByteArray("sha1"));
    const QByteArray date = request.header("Date");
    // Date is milliseconds since the epoch as 13 digits and must be within a minute of now.
    QVERIFY(
        QRegularExpression(QStringLiteral("^\\d{13}$")).match(QString::fromLatin1(date)).hasMatch());
    QVERIFY(qAbs(date.toLongLong() - QDateTime::currentMSecsSinceEpoch()) < 60000);

    // The signed text joins method, body MD5, content type, Date, the literal sha1 and the key
    // with newlines; Authorization must be the hex SHA-1 of that text, which is 40 characters for
    // 20 bytes.
    const QByteArray signedText = "POST\n" + md5 + "\napplication/json\n" + date + "\nsha1\n"
        + QByteArrayLiteral(QRV_REPORT_SIGN_KEY);
    // Five newlines means exactly six fields, with Date as the fourth, so the layout of the text
    // is pinned down before its hash is compared.
    QCOMPARE(signedText.count('\n'), 5);
    QCOMPARE(signedText.split('\n').at(3), date);
    const QByteArray authorization = request.header("Authorization");
    QCOMPARE(authorization, QCryptographicHash::hash(signedText, QCryptographicHash::Sha1).toHex());
    QCOMPARE(authorization.size(), 40);

    // The reporter's own five headers, and only the network layer's standard ones besides.
    QStringList names;
    // Header names are lowercased because HTTP treats them case-insensitively.
    for (const auto &header : request.headers)
        names.append(QString::fromLatin1(header.first).toLower());
    // Each of the reporter's signing headers must be present exactly once.
    for (const char *name :
         {"authorization", "content-md5", "content-type", "date", "cms-signature"})
        QCOMPARE(names.count(QString::fromLatin1(name)), 1);
    const QStringList standard = {QStringLiteral("host"),
                                  QStringLiteral("content-length"),
                                  QStringLiteral("connection"),
                                  QStringLiteral("accept-encoding"),
                                  QStringLiteral("accept-language"),
                                  QStringLiteral("user-agent")};
    // Any other header must be one the network layer adds by itself; the failure message names the
    // unexpected header.
    for (const QString &name : names)
        QVERIFY2(standard.contains(name) || name == QLatin1String("authorization")
                     || name == QLatin1String("content-md5")
                     || name == QLatin1String("content-type") || name == QLatin1String("date")
                     || name == QLatin1String("cms-signature"),
                 qPrintable(name));
    // The signing key must never be written to the log.
    QVERIFY(!log->messages().join(QLatin1Char('\n')).contains(QLatin1String(QRV_REPORT_SIGN_KEY)));
}

void tst_Reporter::batchTakesTheNewest100AndKeepsTheOldest()
{
    // Holding makes the server keep its answer back until answerHeld(), so the reporter stays busy
    // and later events pile up in its queue.
    server->setHolding(true);
    reporter->report(ReportDefine::QRV_UNINSTALL_SHOW,
                     {{QStringLiteral("seq"), QStringLiteral("0")}});
    QTRY_COMPARE(server->requests().size(), 1);
    // Seq 1 to 100 are queued behind the held first batch without being sent.
    for (int i = 1; i <= 100; ++i)
        reporter->report(ReportDefine::QRV_UNINSTALL_CLICK,
                         {{QStringLiteral("seq"), QString::number(i)}});
    // answerHeld() releases the held answer and returns how many it answered; here only the first
    // request is waiting.
    QCOMPARE(server->answerHeld(), 1);
    QTRY_COMPARE(countStartingWith(log, successLog), 1);
    // A success does not flush the queue on its own: nothing more goes out until the next report.
    QCOMPARE(server->requests().size(), 1);

    // 101 pending: the newest 100 go, the oldest stays.
    reporter->report(ReportDefine::QRV_UNINSTALL_CLICK,
                     {{QStringLiteral("seq"), QStringLiteral("101")}});
    QTRY_COMPARE(server->requests().size(), 2);
    // Worked case: from 101 pending, the batch is seq 2 to 101, the newest 100, in reporting
    // order.
    QCOMPARE(sequenceOf(server->requests().at(1)), numbered(2, 101));
    QCOMPARE(server->answerHeld(), 1);
    QTRY_COMPARE(countStartingWith(log, successLog), 2);

    reporter->report(ReportDefine::QRV_UNINSTALL_CLICK,
                     {{QStringLiteral("seq"), QStringLiteral("102")}});
    QTRY_COMPARE(server->requests().size(), 3);
    // The next batch holds the left-over seq 1 first, then the new seq 102.
    QCOMPARE(sequenceOf(server->requests().at(2)),
             (QStringList {QStringLiteral("1"), QStringLiteral("102")}));
    // The count returned is ignored here; the success log line is the check.
    server->answerHeld();
    QTRY_COMPARE(countStartingWith(log, successLog), 3);
    QCOMPARE(server->statuses(), (QList<int> {200, 200, 200}));
}

void tst_Reporter::eventsReportedWhileBusyGoWithTheNextReport()
{
    // Holding the first answer keeps the reporter busy while "b" is reported.
    server->setHolding(true);
    reporter->report(ReportDefine::QRV_SELF_UNINSTALL_START,
                     {{QStringLiteral("seq"), QStringLiteral("a")}});
    QTRY_COMPARE(server->requests().size(), 1);
    reporter->report(ReportDefine::QRV_UNINSTALL_SHOW,
                     {{QStringLiteral("seq"), QStringLiteral("b")}});
    // Holding is turned off so that the next request is answered at once.
    server->setHolding(false);
    server->answerHeld();
    QTRY_COMPARE(countStartingWith(log, successLog), 1);
    // "b" stays queued after the success; only the report of "c" sends it.
    QCOMPARE(server->requests().size(), 1);

    reporter->report(ReportDefine::QRV_SELF_UNINSTALL_END,
                     {{QStringLiteral("seq"), QStringLiteral("c")}});
    QTRY_COMPARE(server->requests().size(), 2);
    // The queued event goes first, together with the one that triggered the send.
    QCOMPARE(sequenceOf(server->requests().at(1)),
             (QStringList {QStringLiteral("b"), QStringLiteral("c")}));
    QTRY_COMPARE(countStartingWith(log, successLog), 2);
}

void tst_Reporter::failedBatchIsNeverSentAgain_data()
{
    // Each row makes the first batch fail in a different way: a chosen status, or a signature the
    // server rejects.
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("wrongKey");
    QTest::newRow("500") << 500 << false;
    QTest::newRow("404") << 404 << false;
    QTest::newRow("refused by a service with another key") << 401 << true;
}

void tst_Reporter::failedBatchIsNeverSentAgain()
{
    QFETCH(int, status);
    QFETCH(bool, wrongKey);
    if (wrongKey) {
        // With a different key the server's check of Authorization fails; this row expects that to
        // come back as a 401.
        server->setTelemetryKey("anotherkey0000");
    } else {
        TestHttpServer::Reply reply;
        reply.status = status;
        server->setReply("/report", reply);
    }
    reporter->report(ReportDefine::QRV_UNINSTALL_SHOW,
                     {{QStringLiteral("seq"), QStringLiteral("lost")}});
    QTRY_COMPARE(countStartingWith(log, failureLog), 1);
    const QString line = log->messages().filter(failureLog).first();
    // Failure line layout: two spaces before and after the status and after "error:", then a
    // non-empty quoted error text.
    QVERIFY2(QRegularExpression(
                 QStringLiteral("^Reporter failed, statusCode:  %1 ,error:  \".+\"$").arg(status))
                 .match(line)
                 .hasMatch(),
             qPrintable(line));
    // Exactly one request was made: the failing batch is not retried.
    QCOMPARE(server->statuses(), QList<int> {status});

    // Restores a normal answer and the correct key so the next batch can succeed.
    server->clearReply("/report");
    server->setTelemetryKey(QByteArrayLiteral(QRV_REPORT_SIGN_KEY));
    reporter->report(ReportDefine::QRV_UNINSTALL_CLICK,
                     {{QStringLiteral("seq"), QStringLiteral("next")}});
    QTRY_COMPARE(server->requests().size(), 2);
    // The next batch holds only "next": the "lost" event was dropped with its failed batch, not
    // put back in the queue.
    QCOMPARE(sequenceOf(server->requests().at(1)), QStringList {QStringLiteral("next")});
    QTRY_COMPARE(countStartingWith(log, successLog), 1);
}

void tst_Reporter::largeAnswerIsBoundedAndTheReporterGoesOn_data()
{
    // Rows pair a framing (fixed Content-Length or chunked), a body size and whether the reply
    // should be accepted; only an answer exactly at BaseHttpApi::maxReplySize is.
    QTest::addColumn<int>("framing");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("delivered");
    QTest::newRow("400 MB with a Content-Length")
        << int(TestHttpServer::ContentLength) << qint64(400) * 1000 * 1000 << false;
    QTest::newRow("chunks that never end")
        << int(TestHttpServer::Chunked) << qint64(400) * 1000 * 1000 << false;
    QTest::newRow("an answer at the bound")
        << int(TestHttpServer::Chunked) << qint64(BaseHttpApi::maxReplySize) << true;
}

void tst_Reporter::largeAnswerIsBoundedAndTheReporterGoesOn()
{
    QFETCH(int, framing);
    QFETCH(qint64, size);
    QFETCH(bool, delivered);
    // Chunked and refused: the last chunk never comes.
    server->setReply("/report",
                     TestHttpServer::streamed(size, TestHttpServer::Framing(framing), !delivered));

    // The event triggers the streamed answer set up above.
    reporter->report(ReportDefine::QRV_SELF_UNINSTALL_START,
                     {{QStringLiteral("seq"), QStringLiteral("start")}});
    const QString expected = delivered ? successLog : failureLog;
    // Streaming a large body takes time, so this wait is raised to 15 s.
    QTRY_COMPARE_WITH_TIMEOUT(countStartingWith(log, expected), 1, 15000);
    const QString line = log->messages().filter(expected).first();
    // Even a huge body gives a log line under 2048 characters; the failure message shows only the
    // first 200 characters.
    QVERIFY2(line.size() < 2048, qPrintable(line.left(200)));
    if (delivered)
        QVERIFY2(line.endsWith(QStringLiteral("\" and %1 more bytes").arg(size - 256)),
                 qPrintable(line.right(100)));
    else
        QCOMPARE(line,
                 failureLog
                     + QStringLiteral(" 200 ,error:  \"reply body larger than %1 bytes\"")
                           .arg(BaseHttpApi::maxReplySize));

    // The next event goes out at once: the reporter is idle again.
    server->clearReply("/report");
    // Sent right away, which shows the aborted or completed download left the reporter idle.
    reporter->report(ReportDefine::QRV_SELF_UNINSTALL_END,
                     {{QStringLiteral("seq"), QStringLiteral("end")}});
    QTRY_COMPARE(server->requests().size(), 2);
    QCOMPARE(sequenceOf(server->requests().at(1)), QStringList {QStringLiteral("end")});
    // The "end" batch adds one success to the one from "start" only in the delivered row.
    QTRY_COMPARE(countStartingWith(log, successLog), delivered ? 2 : 1);
}

void tst_Reporter::destructorWhenIdleReturnsAtOnce()
{
    // An empty parameter map still produces a sent event.
    reporter->report(ReportDefine::QRV_UNINSTALL_SHOW, {});
    QTRY_COMPARE(countStartingWith(log, successLog), 1);
    QElapsedTimer clock;
    clock.start();
    delete reporter;
    reporter = nullptr;
    qInfo("idle reporter deleted in %lld ms", clock.elapsed());
    // With no batch in flight the destructor must not block; 400 ms is the bound used for "at
    // once".
    QVERIFY(clock.elapsed() < 400);

    // Never used at all.
    clock.restart();
    // A reporter that never reported must also be destroyed quickly.
    delete new Reporter;
    QVERIFY(clock.elapsed() < 400);
}

void tst_Reporter::destructorWaitsForABatchInFlight_data()
{
    // Rows give when the held batch is answered and with what status; endsEarly says whether that
    // answer should cut the destructor's wait short.
    QTest::addColumn<int>("answerAfterMs"); // -1: never
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("endsEarly");
    QTest::newRow("never answered") << -1 << 0 << false;
    QTest::newRow("success ends the wait") << 100 << 200 << true;
    QTest::newRow("failure does not end the wait") << 100 << 500 << false;
}

void tst_Reporter::destructorWaitsForABatchInFlight()
{
    QFETCH(int, answerAfterMs);
    QFETCH(int, status);
    QFETCH(bool, endsEarly);

    // The held answer keeps the batch in flight while the reporter is deleted.
    server->setHolding(true);
    reporter->report(ReportDefine::QRV_UNINSTALL_CLICK, {});
    QTRY_COMPARE(server->requests().size(), 1);
    if (answerAfterMs >= 0)
        QTimer::singleShot(answerAfterMs, server, [this, status] { server->answerHeld(status); });

    QElapsedTimer clock;
    clock.start();
    delete reporter;
    reporter = nullptr;
    const qint64 elapsed = clock.elapsed();
    qInfo("reporter with a batch in flight deleted in %lld ms", elapsed);
    // Every row must finish well under 3 s, so the wait is bounded even when no answer ever comes.
    QVERIFY(elapsed < 3000);
    if (endsEarly) {
        QCOMPARE(countStartingWith(log, successLog), 1);
        // The success ended the wait before the 500 ms timer could (it may fire 5% early).
        QVERIFY(elapsed < 450);
    } else {
        // Without a success the wait runs to its limit, so at least 400 ms pass; no success is
        // logged.
        QVERIFY(elapsed >= 400);
        QCOMPARE(countStartingWith(log, successLog), 0);
        // A 500 arriving during the wait is still logged as a failure, yet it does not end the
        // wait.
        if (answerAfterMs >= 0)
            QCOMPARE(countStartingWith(log, failureLog), 1);
    }
}

void tst_Reporter::emptyReportUrlKeepsTheReporterBusy()
{
    // The reporter from init() was built with a URL, so it is rebuilt after the URL is cleared.
    delete reporter;
    DataCenter::instance()->config.ReportUrl.clear();
    reporter = new Reporter;
    reporter->report(ReportDefine::QRV_UNINSTALL_SHOW, {});
    // Busy for good: later events only queue, with no further attempt to send.
    reporter->report(ReportDefine::QRV_UNINSTALL_CLICK, {});
    reporter->report(ReportDefine::QRV_UNINSTALL_CLICK, {});
    // The empty-URL message appears once for three reports: only the first one tried to send.
    QCOMPARE(countStartingWith(log, QStringLiteral("\"\"  http url is empty")), 1);
    QElapsedTimer clock;
    clock.start();
    delete reporter;
    reporter = nullptr;
    // Still busy, so the destructor waits its full limit; nothing reached the server.
    QVERIFY(clock.elapsed() >= 400);
    QCOMPARE(server->requests().size(), 0);
}

void tst_Reporter::eventHasEveryMemberWithItsType()
{
    const Params params = {{QStringLiteral("page"), QStringLiteral("uninstall_page")},
                           {QStringLiteral("button"), QStringLiteral("confirm")},
                           {QStringLiteral("if_delete_user_data"), QStringLiteral("true")},
                           {QStringLiteral("if_delete_game"), QStringLiteral("false")},
                           {QStringLiteral("retry_times"), QStringLiteral("0")},
                           {QStringLiteral("result"), QStringLiteral("1")},
                           {QStringLiteral("fail_code"), QStringLiteral("")}};
    // before/after bracket the event so the timestamps inside it can be range-checked.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QByteArray raw;
    const QJsonObject event = reportOne(ReportDefine::QRV_UNINSTALL_CLICK, params, &raw);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(!event.isEmpty());
    DataCenter *center = DataCenter::instance();

    // QJsonObject::keys() returns keys sorted, so these checks pin the exact member set; the
    // written order is tested in membersAreWrittenInKeyOrder.
    QCOMPARE(event.keys(),
             (QStringList {"applicationId", "applicationName", "eventId", "eventName", "eventTime",
                           "msgId", "uploadContent"}));
    // Checked on the raw text because it shows these ids are written as bare JSON numbers, not
    // strings.
    QVERIFY(raw.contains("\"applicationId\": 900021,"));
    QVERIFY(raw.contains("\"eventId\": 100019,"));
    QCOMPARE(event.value("applicationName").toString(), QStringLiteral("qrv"));
    QCOMPARE(event.value("eventName").toString(), QStringLiteral("qrv"));
    QVERIFY(event.value("eventTime").isString());
    const qint64 eventTime = event.value("eventTime").toString().toLongLong();
    // eventTime is a string of whole seconds, within the seconds of before and after.
    QVERIFY(eventTime >= before / 1000 && eventTime <= after / 1000);
    const QString msgId = event.value("msgId").toString();
    // msgId is 32 lowercase hex digits followed by the 13-digit millisecond time of the event.
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}\\d{13}$")).match(msgId).hasMatch(),
             qPrintable(msgId));
    const qint64 msgMs = msgId.mid(32).toLongLong();
    QVERIFY(msgMs >= before && msgMs <= after);

    const QJsonObject upload = event.value("uploadContent").toObject();
    QCOMPARE(upload.keys(),
             (QStringList {"deviceInfo", "event_time_ms", "logInfo", "qrv_source",
                           "qrv_upgrade_type", "userInfo", "versionInfo"}));
    // event_time_ms is a bare 13-digit number in the text, not a string.
    QVERIFY(QRegularExpression(QStringLiteral("\"event_time_ms\": \\d{13},"))
                .match(QString::fromUtf8(raw))
                .hasMatch());
    QVERIFY(qint64(upload.value("event_time_ms").toDouble()) >= before);
    QCOMPARE(upload.value("qrv_source").toString(), center->installSource());
    QVERIFY(upload.value("qrv_source").isString());
    // Empty strings, not null, for qrv_upgrade_type, aid and (below) session_id.
    QCOMPARE(upload.value("qrv_upgrade_type"), QJsonValue(QString()));
    QCOMPARE(upload.value("userInfo").toObject(), (QJsonObject {{"aid", QString()}}));
    QCOMPARE(upload.value("versionInfo").toObject(),
             (QJsonObject {{"client_version", "1.2.3.4"},
                           {"log_version", "1.0.0"},
                           {"appid", "qrv-installer-single"}}));

    const QJsonObject logInfo = upload.value("logInfo").toObject();
    QCOMPARE(logInfo.keys(), (QStringList {"action_name", "c_body", "log_time", "session_id"}));
    QCOMPARE(logInfo.value("action_name").toString(), QStringLiteral("qrv_uninstall_click"));
    QCOMPARE(logInfo.value("session_id"), QJsonValue(QString()));
    QVERIFY(logInfo.value("log_time").isString());
    QVERIFY(logInfo.value("log_time").toString().toLongLong() >= before / 1000);
    // c_body is every parameter as a string plus game_key "qrv", e.g. retry_times stays "0" rather
    // than becoming the number 0.
    QJsonObject expectedBody;
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        expectedBody.insert(it.key(), it.value());
    expectedBody.insert("game_key", "qrv");
    QCOMPARE(logInfo.value("c_body").toObject(), expectedBody);
    QVERIFY(raw.contains("\"retry_times\": \"0\""));

    const QJsonObject device = upload.value("deviceInfo").toObject();
    const QList<QScreen *> screens = QGuiApplication::screens();
    QVERIFY(!screens.isEmpty());
    // 26 = 19 string members + 3 screen numbers + 2 memory numbers + 2 disk objects, so nothing
    // unlisted may appear.
    QCOMPARE(device.size(), 26);
    const QJsonObject strings {
        {"ip", PcInfo::localIpv4()},
        {"platform", "pc"},
        {"system_info", QSysInfo::prettyProductName()},
        {"device_model", "pc"},
        {"device_name", QSysInfo::machineHostName()},
        {"env", "dev_a"},
        {"lang", center->currentLanguage()},
        {"bundle_id", "com.Tavrin.QRV"},
        {"dpi", QString::number(screens.first()->physicalDotsPerInch(), 'g', 6)},
        {"ost", QSysInfo::productType()},
        {"compatibility_mode", ""},
        {"osv", QSysInfo::productVersion()},
        {"osb", QSysInfo::kernelVersion()},
        {"cpu", "Example CPU @ 3.00GHz"},
        {"gpu", "Discrete Adapter,Software Adapter"},
        {"game_device_id", center->productRegistry()->gameDeviceId()},
        {"device_id", center->productRegistry()->deviceId()},
        {"v2_game_device_id", ""},
        {"device_fp", center->productRegistry()->deviceFingerprint()},
    };
    for (auto it = strings.constBegin(); it != strings.constEnd(); ++it) {
        QVERIFY2(device.value(it.key()).isString(), qPrintable(it.key()));
        QCOMPARE(device.value(it.key()), it.value());
    }
    // Screen width and height come from the primary screen; scn counts all screens.
    const QSize size = QGuiApplication::primaryScreen()->size();
    const QList<QPair<QString, qint64>> numbers
        = {{"sci_x", size.width()}, {"sci_y", size.height()}, {"scn", screens.size()}};
    for (const auto &number : numbers) {
        QVERIFY2(device.value(number.first).isDouble(), qPrintable(number.first));
        QCOMPARE(qint64(device.value(number.first).toDouble()), number.second);
    }
    for (const char *name : {"remain_memory", "total_memory"}) {
        // The memory members must be written as numbers in the raw text, not quoted.
        QVERIFY2(raw.contains(QByteArray("\"") + name + "\": "), name);
        QVERIFY(device.value(QLatin1String(name)).isDouble());
    }
    const double total = device.value("total_memory").toDouble();
    // Total memory is a positive whole number, and free memory cannot exceed it.
    QVERIFY(total > 0 && total == qint64(total));
    QVERIFY(device.value("remain_memory").toDouble() <= total);
    const double disk = device.value("disk_space")["qrv"].toDouble();
    const double free = device.value("remain_space")["qrv"].toDouble();
    // Both disk objects hold a single member named "qrv": total and free space of the install
    // directory's volume.
    QCOMPARE(device.value("disk_space").toObject().keys(), QStringList {"qrv"});
    QCOMPARE(device.value("remain_space").toObject().keys(), QStringList {"qrv"});
    QVERIFY(disk > 0 && disk == qint64(disk));
    QVERIFY(free >= 0 && free <= disk);
}

void tst_Reporter::membersAreWrittenInKeyOrder()
{
    QByteArray raw;
    // Parameters "zz" and "Aa" are given so that c_body ordering can be checked against game_key.
    reportOne(
        ReportDefine::QRV_UNINSTALL_SHOW,
        {{QStringLiteral("zz"), QStringLiteral("1")}, {QStringLiteral("Aa"), QStringLiteral("2")}},
        &raw);
    // Members are written in ascending key order at each level, with each nested object's keys
    // directly after its member name.
    QVERIFY(keysInOrder(raw,
                        {"applicationId", "applicationName", "eventId", "eventName", "eventTime",
                         "msgId", "uploadContent"}));
    // "qrv" is listed twice because disk_space and remain_space each hold one; "Aa" < "game_key" <
    // "zz" because keys compare by character code, uppercase before lowercase.
    QVERIFY(keysInOrder(raw,
                        {"deviceInfo",
                         "bundle_id",
                         "compatibility_mode",
                         "cpu",
                         "device_fp",
                         "device_id",
                         "device_model",
                         "device_name",
                         "disk_space",
                         "qrv",
                         "dpi",
                         "env",
                         "game_device_id",
                         "gpu",
                         "ip",
                         "lang",
                         "osb",
                         "ost",
                         "osv",
                         "platform",
                         "remain_memory",
                         "remain_space",
                         "qrv",
                         "sci_x",
                         "sci_y",
                         "scn",
                         "system_info",
                         "total_memory",
                         "v2_game_device_id",
                         "event_time_ms",
                         "logInfo",
                         "action_name",
                         "c_body",
                         "Aa",
                         "game_key",
                         "zz",
                         "log_time",
                         "session_id",
                         "qrv_source",
                         "qrv_upgrade_type",
                         "userInfo",
                         "aid",
                         "versionInfo",
                         "appid",
                         "client_version",
                         "log_version"}));
    // The last event closes at four-space indent, then the array closes with a trailing newline.
    QVERIFY(raw.endsWith("    }\n]\n"));
}

void tst_Reporter::bundleIdByRegion_data()
{
    // Only the exact lowercase "cn" selects the first bundle id; other case, a trailing blank,
    // empty or another region all get the second.
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("bundle");
    QTest::newRow("cn") << QStringLiteral("cn") << QStringLiteral("com.Tavrin.QRV");
    QTest::newRow("CN") << QStringLiteral("CN") << QStringLiteral("com.Corvalith.QRV");
    QTest::newRow("cn and a blank") << QStringLiteral("cn ") << QStringLiteral("com.Corvalith.QRV");
    QTest::newRow("empty") << QString() << QStringLiteral("com.Corvalith.QRV");
    QTest::newRow("other") << QStringLiteral("sea") << QStringLiteral("com.Corvalith.QRV");
}

void tst_Reporter::bundleIdByRegion()
{
    QFETCH(QString, region);
    QFETCH(QString, bundle);
    // Region is changed after the reporter was built, so the row passes only if the bundle id is
    // taken from the config when each event is made.
    DataCenter::instance()->config.Region = region;
    const QJsonObject event = reportOne(ReportDefine::QRV_UNINSTALL_SHOW, {});
    QCOMPARE(event["uploadContent"]["deviceInfo"]["bundle_id"].toString(), bundle);
}

void tst_Reporter::actionName_data()
{
    // Numeric action values and the action_name each must produce; names are compared exactly as
    // the code writes them.
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("name");
    QTest::newRow("51") << 51 << QStringLiteral("qrv_uninstall_show");
    QTest::newRow("52") << 52 << QStringLiteral("qrv_uninstall_click");
    QTest::newRow("53") << 53 << QStringLiteral("qrv_self_uninstall_start");
    QTest::newRow("54") << 54 << QStringLiteral("qrv_self_uninstall_end");
    QTest::newRow("0") << 0 << QStringLiteral("install_home_open");
    QTest::newRow("40") << 40 << QStringLiteral("update_popup_updateing_close");
    QTest::newRow("49") << 49 << QStringLiteral("qrv_self_install_policy_poopup_show");
    QTest::newRow("58") << 58 << QStringLiteral("qrv_self_install_cover_popup_click");
    // Values outside the table still produce an event, with an empty action name.
    QTest::newRow("59 has no key") << 59 << QString();
    QTest::newRow("-1 has no key") << -1 << QString();
}

void tst_Reporter::actionName()
{
    QFETCH(int, action);
    QFETCH(QString, name);
    const QJsonObject event = reportOne(static_cast<ReportActionType>(action), {});
    QVERIFY(!event.isEmpty()); // queued and sent all the same
    const QJsonValue actionName = event["uploadContent"]["logInfo"]["action_name"];
    // The member is an empty string, not null or missing.
    QVERIFY(actionName.isString());
    QCOMPARE(actionName.toString(), name);
}

void tst_Reporter::gameKeyOverridesAParameter()
{
    const QJsonObject event = reportOne(ReportDefine::QRV_UNINSTALL_CLICK,
                                        {{QStringLiteral("game_key"), QStringLiteral("other")},
                                         {QStringLiteral("page"), QStringLiteral("p")}});
    // A game_key parameter is replaced by "qrv"; the other parameters stay.
    QCOMPARE(event["uploadContent"]["logInfo"]["c_body"].toObject(),
             (QJsonObject {{"game_key", "qrv"}, {"page", "p"}}));
    // The first answer must come back before the next reportOne, or the reporter would still be
    // busy and the new event would only queue.
    QTRY_COMPARE(countStartingWith(log, successLog), 1);
    const QJsonObject plain = reportOne(ReportDefine::QRV_UNINSTALL_CLICK, {});
    QCOMPARE(plain["uploadContent"]["logInfo"]["c_body"].toObject(),
             (QJsonObject {{"game_key", "qrv"}}));
}

void tst_Reporter::msgIdsDifferWithinOneMillisecond()
{
    QSet<QString> ids;
    bool sameMillisecond = false;
    // Each round takes two headers straight from appendEventHeader, with no sending involved, so
    // both ids are often made within the same millisecond.
    for (int i = 0; i < 200; ++i) {
        QJsonObject first;
        QJsonObject second;
        reporter->appendEventHeader(first);
        reporter->appendEventHeader(second);
        const QString a = first.value("msgId").toString();
        const QString b = second.value("msgId").toString();
        // 45 characters: 32 characters of id followed by 13 digits of milliseconds, with no dashes
        // or braces.
        QCOMPARE(a.size(), 45);
        QVERIFY(!a.contains(QLatin1Char('-')) && !a.contains(QLatin1Char('{'))
                && !a.contains(QLatin1Char('}')));
        QVERIFY(a != b);
        sameMillisecond = sameMillisecond || a.mid(32) == b.mid(32);
        ids.insert(a);
        ids.insert(b);
    }
    // At least one pair shared its millisecond suffix, yet all 400 ids are distinct, so the
    // 32-character part alone keeps them apart.
    QVERIFY(sameMillisecond);
    QCOMPARE(ids.size(), 400);
}

void tst_Reporter::diskObjectsAreZeroWhenTheQueryFails()
{
    // A directory that does not exist makes the disk query fail.
    DataCenter::instance()->installDir = installDir.filePath(QStringLiteral("missing/dir"));
    const QJsonObject event = reportOne(ReportDefine::QRV_UNINSTALL_SHOW, {});
    const QJsonObject device = event["uploadContent"]["deviceInfo"].toObject();
    // On failure the disk objects keep their "qrv" member with value 0 instead of being dropped;
    // memory is still reported.
    QCOMPARE(device.value("disk_space").toObject(), (QJsonObject {{"qrv", 0}}));
    QCOMPARE(device.value("remain_space").toObject(), (QJsonObject {{"qrv", 0}}));
    QVERIFY(device.value("total_memory").toDouble() > 0);
}

void tst_Reporter::deviceIdIsWrittenToTheProductKeyWhenNoneExists()
{
    // Both places an id could come from are cleared, so the reporter has to make a new one.
    const QString keyPath = DataCenter::instance()->productRegistry()->productKeyPath();
    {
        RegistrySettings product(keyPath);
        product.remove(QString()); // as after the engine removed the product key
        product.sync();
        RegistrySettings sdk(QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\TavrinSDK"));
        sdk.remove(QStringLiteral("TAVRINSDK_DEVICE_ID"));
        sdk.sync();
    }
    const QJsonObject event = reportOne(ReportDefine::QRV_SELF_UNINSTALL_END, {});
    const QString id = event["uploadContent"]["deviceInfo"]["device_id"].toString();
    QVERIFY(!id.isEmpty());
    // The new id is stored as QRVDeviceId under the product key.
    QCOMPARE(RegistrySettings(keyPath).value(QStringLiteral("QRVDeviceId")).toString(), id);

    // Later events reuse it.
    QTRY_COMPARE(countStartingWith(log, successLog), 1);
    const QJsonObject next = reportOne(ReportDefine::QRV_UNINSTALL_SHOW, {});
    // The stored id is reused rather than a new one being made.
    QCOMPARE(next["uploadContent"]["deviceInfo"]["device_id"].toString(), id);
}

void tst_Reporter::idsAndSourceComeFromTheRegistry()
{
    const QString keyPath = DataCenter::instance()->productRegistry()->productKeyPath();
    {
        RegistrySettings product(keyPath);
        // Install source is read from the product key's Source value.
        product.setValue(QStringLiteral("Source"), QStringLiteral("official_site"));
        product.sync();
        RegistrySettings sdk(QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\TavrinSDK"));
        sdk.setValue(QStringLiteral("TAVRINSDK_DEVICE_ID"), QStringLiteral("sdk-device-1"));
        sdk.setValue(QStringLiteral("TAVRINSDK_DEVICE_FP"), QStringLiteral("sdk-fp-1"));
        sdk.sync();
    }
    const QJsonObject event = reportOne(ReportDefine::QRV_UNINSTALL_SHOW, {});
    const QJsonObject device = event["uploadContent"]["deviceInfo"].toObject();
    // The SDK's device id fills both device_id and game_device_id, and its fingerprint fills
    // device_fp.
    QCOMPARE(device.value("device_id").toString(), QStringLiteral("sdk-device-1"));
    QCOMPARE(device.value("game_device_id").toString(), QStringLiteral("sdk-device-1"));
    QCOMPARE(device.value("device_fp").toString(), QStringLiteral("sdk-fp-1"));
    QCOMPARE(event["uploadContent"]["qrv_source"].toString(), QStringLiteral("official_site"));

    // Removes the whole SDK key so these values do not carry over into later runs.
    RegistrySettings sdk(QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\TavrinSDK"));
    sdk.remove(QString());
    sdk.sync();
}

// The test class is declared in this .cpp with Q_OBJECT, so its moc output is included after it.
QRV_TEST_MAIN(tst_Reporter)
#include "tst_reporter.moc"
