#include "basehttpapi.h"
#include "httpnetworkmanager.h"
#include "logcapture.h"
#include "processstatus.h"
#include "testhttpserver.h"
#include "testsandbox.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <memory>

namespace {

// Reaches what no operation of the program sets: query items, cookies and the kept body.
class TestApi : public BaseHttpApi
{
public:
    using BaseHttpApi::BaseHttpApi;
    void setParams(const QMap<QString, QVariant> &value) { params = value; }
    void setCookies(const QMap<QByteArray, QByteArray> &value) { cookies = value; }
    QString currentBody() const { return body; }
    // A request in flight, or a time-out still to come.
    bool isBusy() const { return reply || timer.isActive(); }
};

// The service in a thread of its own, so that it goes on sending while the test's thread, which
// stands for the program's GUI thread, is busy.
class ServiceThread
{
public:
    explicit ServiceThread(const TestHttpServer::Reply &reply)
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        onThread([this, reply] {
            m_server = new TestHttpServer;
            m_server->setReply("/report", reply);
        });
    }
    ~ServiceThread()
    {
        onThread([this] { delete m_server; });
        m_thread.quit();
        m_thread.wait();
    }
    QString url() const { return m_server->url(QStringLiteral("/report")); }
    qint64 streamedBytes()
    {
        qint64 bytes = 0;
        onThread([&] { bytes = m_server->streamedBytes(); });
        return bytes;
    }
    int closedConnections()
    {
        int closed = 0;
        onThread([&] { closed = m_server->closedConnections(); });
        return closed;
    }

private:
    template<typename F>
    void onThread(F f)
    {
        QMetaObject::invokeMethod(&m_context, f, Qt::BlockingQueuedConnection);
    }

    QThread m_thread;
    QObject m_context;
    TestHttpServer *m_server = nullptr;
};

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

class tst_BaseHttpApi : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void outcomeByStatus_data();
    void outcomeByStatus();
    void refusedConnectionFailsWithStatusZero();
    void secondSendWhileBusyIsRefused();
    void silentTimeoutOnceAndNothingLater();
    void emptyPostBodySendsEmptyObjectAndKeepsIt();
    void nonLatin1BodyGoesOutAsUtf8();
    void headersAreReplacedWhole();
    void rawContentTypeReplacesTheKnownOne();
    void getCarriesQueryCookiesAndFollowsRedirect();
    void notAccessibleManagerIsResetBeforeTheNextRequest();
    void refusalsLeaveTheObjectIdleAndSilent();
    void replyBodyIsBounded_data();
    void replyBodyIsBounded();

private:
    TestApi *makeApi(int method, const QString &url);

    TestHttpServer *server = nullptr;
    HttpNetworkManager *manager = nullptr;
};

void tst_BaseHttpApi::init()
{
    server = new TestHttpServer(this);
    manager = new HttpNetworkManager(this);
}

void tst_BaseHttpApi::cleanup()
{
    delete manager;
    manager = nullptr;
    delete server;
    server = nullptr;
}

TestApi *tst_BaseHttpApi::makeApi(int method, const QString &url)
{
    auto *api = new TestApi(manager);
    api->setMethod(method);
    api->setHost(url);
    api->setNetworkManager(manager);
    return api;
}

void tst_BaseHttpApi::outcomeByStatus_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("succeeds");

    QTest::newRow("POST 200 with body") << 1 << 200 << QByteArray("accepted") << true;
    QTest::newRow("POST 200 empty body") << 1 << 200 << QByteArray() << true;
    QTest::newRow("GET 200 empty body") << 0 << 200 << QByteArray() << true;
    QTest::newRow("POST 204 is a failure") << 1 << 204 << QByteArray() << false;
    QTest::newRow("POST 404") << 1 << 404 << QByteArray("missing") << false;
    QTest::newRow("POST 500") << 1 << 500 << QByteArray("broken") << false;
    QTest::newRow("GET 404") << 0 << 404 << QByteArray() << false;
}

void tst_BaseHttpApi::outcomeByStatus()
{
    QFETCH(int, method);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, succeeds);

    TestHttpServer::Reply reply;
    reply.status = status;
    reply.body = body;
    server->setReply("/api", reply);
    TestApi *api = makeApi(method, server->url(QStringLiteral("/api")));
    api->setBody(QStringLiteral("{}"));
    QSignalSpy succeeded(api, &BaseHttpApi::apiSucceed);
    QSignalSpy failed(api, &BaseHttpApi::apiFailed);

    if (succeeds)
        QTest::ignoreMessage(QtDebugMsg,
                             qPrintable(QStringLiteral("\"\"  receive data:  ")
                                        + quoted(QString::fromLatin1(body))));
    else if (status >= 400)
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression(QStringLiteral("^\"\"  network status code : %1 "
                                                               ", error :  \".+\"$")
                                                    .arg(status)));
    else
        QTest::ignoreMessage(QtDebugMsg,
                             qPrintable(QStringLiteral("\"\"  status code:  %1").arg(status)));
    api->send();
    QTRY_COMPARE(succeeded.count() + failed.count(), 1);

    if (succeeds) {
        QCOMPARE(succeeded.first().at(0).toByteArray(), body);
    } else {
        QCOMPARE(failed.first().at(0).toInt(), int(ErrorDefine::HTTP_REPLY_ERROR));
        QCOMPARE(failed.first().at(1).toInt(), status);
        if (status >= 400)
            QVERIFY(!failed.first().at(2).toString().isEmpty());
    }
    QCOMPARE(server->requests().size(), 1);
    QCOMPARE(server->lastRequest().method, QByteArray(method == 1 ? "POST" : "GET"));
}

void tst_BaseHttpApi::refusedConnectionFailsWithStatusZero()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();

    TestApi *api = makeApi(1, QStringLiteral("http://127.0.0.1:%1/report").arg(port));
    QSignalSpy failed(api, &BaseHttpApi::apiFailed);
    QTest::ignoreMessage(
        QtDebugMsg,
        QRegularExpression(QStringLiteral("^\"\"  network status code : 0 , error :  \".+\"$")));
    api->send();
    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(failed.first().at(0).toInt(), 1026);
    QCOMPARE(failed.first().at(1).toInt(), 0);
    QVERIFY(!failed.first().at(2).toString().isEmpty());
}

void tst_BaseHttpApi::secondSendWhileBusyIsRefused()
{
    server->setHolding(true);
    const QString url = server->url(QStringLiteral("/slow"));
    TestApi *api = makeApi(1, url);
    api->setBody(QStringLiteral("[1]"));
    QSignalSpy succeeded(api, &BaseHttpApi::apiSucceed);
    QSignalSpy failed(api, &BaseHttpApi::apiFailed);
    QSignalSpy received(server, &TestHttpServer::requestReceived);

    api->send();
    QVERIFY(received.wait());
    api->setBody(QStringLiteral("[2]"));
    QTest::ignoreMessage(QtDebugMsg,
                         qPrintable(quoted(url) + QStringLiteral("  networkReplay is running")));
    api->send();
    QCOMPARE(succeeded.count() + failed.count(), 0);

    QTest::ignoreMessage(QtDebugMsg, "\"\"  receive data:  \"first\"");
    QCOMPARE(server->answerHeld(200, "first"), 1);
    QTRY_COMPARE(succeeded.count(), 1);
    QCOMPARE(succeeded.first().at(0).toByteArray(), QByteArray("first"));
    QCOMPARE(failed.count(), 0);
    QCOMPARE(server->requests().size(), 1);
    QCOMPARE(server->lastRequest().body, QByteArray("[1]"));
}

void tst_BaseHttpApi::silentTimeoutOnceAndNothingLater()
{
    // One real 10-second wait: a request that is never answered, next to one that is answered
    // at once, whose stopped timer must not fire in the meantime.
    TestHttpServer::Reply never;
    never.answer = false;
    server->setReply("/never", never);

    TestApi *slow = makeApi(1, server->url(QStringLiteral("/never")));
    TestApi *quick = makeApi(1, server->url(QStringLiteral("/quick")));
    QSignalSpy slowSucceeded(slow, &BaseHttpApi::apiSucceed);
    QSignalSpy slowFailed(slow, &BaseHttpApi::apiFailed);
    QSignalSpy quickSucceeded(quick, &BaseHttpApi::apiSucceed);
    QSignalSpy quickFailed(quick, &BaseHttpApi::apiFailed);

    // A caller that sends again from within the time-out signal still finds the old request in
    // flight: the signal comes before the request is let go.
    const QString slowUrl = server->url(QStringLiteral("/never"));
    connect(slow, &BaseHttpApi::apiFailed, this, [slow] { slow->send(); });
    QTest::ignoreMessage(
        QtDebugMsg, qPrintable(quoted(slowUrl) + QStringLiteral("  networkReplay is running")));

    QElapsedTimer clock;
    clock.start();
    slow->send();
    QTest::ignoreMessage(QtDebugMsg, "\"\"  receive data:  \"\"");
    quick->send();
    QTRY_COMPARE(quickSucceeded.count(), 1);

    QVERIFY(slowFailed.wait(15000));
    const qint64 elapsed = clock.elapsed();
    qInfo("time-out after %lld ms", elapsed);
    QVERIFY(elapsed >= 9990);
    QCOMPARE(slowFailed.count(), 1);
    QCOMPARE(slowFailed.first().at(0).toInt(), 1025);
    QCOMPARE(slowFailed.first().at(1).toInt(), 638);
    QCOMPARE(slowFailed.first().at(2).toString(),
             QStringLiteral("ErrorDefine::HTTP_REQUEST_TIMEOUT"));

    // The request was aborted: its connection closes, and nothing more is reported for it.
    QTRY_VERIFY(server->closedConnections() >= 2);
    QCoreApplication::processEvents();
    QCOMPARE(slowFailed.count(), 1);
    QCOMPARE(slowSucceeded.count(), 0);
    QCOMPARE(quickFailed.count(), 0);
    QCOMPARE(quickSucceeded.count(), 1);
    int neverRequests = 0;
    for (const HttpRequest &request : server->requests())
        neverRequests += request.path() == "/never";
    QCOMPARE(neverRequests, 1);

    // Idle again: the next request goes out.
    disconnect(slow, &BaseHttpApi::apiFailed, this, nullptr);
    server->setReply("/never", TestHttpServer::Reply());
    QTest::ignoreMessage(QtDebugMsg, "\"\"  receive data:  \"\"");
    slow->send();
    QTRY_COMPARE(slowSucceeded.count(), 1);
}

void tst_BaseHttpApi::emptyPostBodySendsEmptyObjectAndKeepsIt()
{
    TestApi *api = makeApi(1, server->url(QStringLiteral("/post")));
    QSignalSpy succeeded(api, &BaseHttpApi::apiSucceed);
    QTest::ignoreMessage(QtDebugMsg, "\"\"  receive data:  \"\"");
    api->send();
    QTRY_COMPARE(succeeded.count(), 1);
    QCOMPARE(server->lastRequest().body, QByteArray("{\n}\n"));
    QCOMPARE(server->lastRequest().header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(api->currentBody(), QStringLiteral("{\n}\n"));

    // Sent again as it stands.
    QTest::ignoreMessage(QtDebugMsg, "\"\"  receive data:  \"\"");
    api->send();
    QTRY_COMPARE(succeeded.count(), 2);
    QCOMPARE(server->lastRequest().body, QByteArray("{\n}\n"));
}

void tst_BaseHttpApi::nonLatin1BodyGoesOutAsUtf8()
{
    const QString body = QStringLiteral("{\"host\": \"游戏主机\", \"name\": \"Ærø\"}");
    TestApi *api = makeApi(1, server->url(QStringLiteral("/post")));
    api->setBody(body);
    QSignalSpy succeeded(api, &BaseHttpApi::apiSucceed);
    QTest::ignoreMessage(QtDebugMsg, "\"\"  receive data:  \"\"");
    api->send();
    QTRY_COMPARE(succeeded.count(), 1);
    QCOMPARE(server->lastRequest().body, body.toUtf8());
    QCOMPARE(server->lastRequest().header("Content-Length"),
             QByteArray::number(body.toUtf8().size()));
}

void tst_BaseHttpApi::headersAreReplacedWhole()
{
    TestApi *api = makeApi(1, server->url(QStringLiteral("/post")));
    api->setBody(QStringLiteral("{}"));
    QSignalSpy succeeded(api, &BaseHttpApi::apiSucceed);

    api->setHeaders({{QStringLiteral("X-First"), QStringLiteral("1")},
                     {QStringLiteral("X-Shared"), QStringLiteral("a")}});
    QTest::ignoreMessage(QtDebugMsg, "\"\"  receive data:  \"\"");
    api->send();
    QTRY_COMPARE(succeeded.count(), 1);
    QCOMPARE(server->lastRequest().header("X-First"), QByteArray("1"));

    api->setHeaders({{QStringLiteral("X-Second"), QStringLiteral("2")}});
    QTest::ignoreMessage(QtDebugMsg, "\"\"  receive data:  \"\"");
    api->send();
    QTRY_COMPARE(succeeded.count(), 2);
    const HttpRequest second = server->lastRequest();
    QCOMPARE(second.header("X-Second"), QByteArray("2"));
    QVERIFY(second.header("X-First").isEmpty());
    QVERIFY(second.header("X-Shared").isEmpty());
}

void tst_BaseHttpApi::rawContentTypeReplacesTheKnownOne()
{
    TestApi *api = makeApi(1, server->url(QStringLiteral("/post")));
    api->setBody(QStringLiteral("plain"));
    api->setHeaders({{QStringLiteral("Content-Type"), QStringLiteral("text/plain")}});
    QSignalSpy succeeded(api, &BaseHttpApi::apiSucceed);
    QTest::ignoreMessage(QtDebugMsg, "\"\"  receive data:  \"\"");
    api->send();
    QTRY_COMPARE(succeeded.count(), 1);
    int contentTypes = 0;
    for (const auto &header : server->lastRequest().headers)
        contentTypes += header.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
    QCOMPARE(contentTypes, 1);
    QCOMPARE(server->lastRequest().header("Content-Type"), QByteArray("text/plain"));
}

void tst_BaseHttpApi::getCarriesQueryCookiesAndFollowsRedirect()
{
    TestHttpServer::Reply redirect;
    redirect.status = 302;
    redirect.headers = {{"Location", "/final"}};
    server->setReply("/start", redirect);
    TestHttpServer::Reply final;
    final.body = "arrived";
    server->setReply("/final", final);

    TestApi *api = makeApi(0, server->url(QStringLiteral("/start")));
    QMap<QString, QVariant> params;
    params.insert(QStringLiteral("zeta"), 26);
    params.insert(QStringLiteral("alpha"), QStringLiteral("one"));
    params.insert(QStringLiteral("Mid"), QStringLiteral("m"));
    api->setParams(params);
    QMap<QByteArray, QByteArray> cookies;
    cookies.insert("session", "s1");
    cookies.insert("lang", "en-us");
    api->setCookies(cookies);
    api->setHeaders({{QStringLiteral("X-Trace"), QStringLiteral("t")}});
    QSignalSpy succeeded(api, &BaseHttpApi::apiSucceed);

    QTest::ignoreMessage(QtDebugMsg, "\"\"  receive data:  \"arrived\"");
    api->send();
    QTRY_COMPARE(succeeded.count(), 1);
    QCOMPARE(succeeded.first().at(0).toByteArray(), QByteArray("arrived"));

    const QList<HttpRequest> requests = server->requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).method, QByteArray("GET"));
    QCOMPARE(requests.at(0).path(), QByteArray("/start"));
    // Key order by UTF-16 code units: upper case first.
    QCOMPARE(requests.at(0).query(), QByteArray("Mid=m&alpha=one&zeta=26"));
    QCOMPARE(requests.at(0).header("Cookie"), QByteArray("lang=en-us; session=s1"));
    QCOMPARE(requests.at(0).header("X-Trace"), QByteArray("t"));
    QCOMPARE(requests.at(1).path(), QByteArray("/final"));
}

void tst_BaseHttpApi::notAccessibleManagerIsResetBeforeTheNextRequest()
{
    TestApi *api = makeApi(1, server->url(QStringLiteral("/post")));
    api->setBody(QStringLiteral("{}"));
    QSignalSpy succeeded(api, &BaseHttpApi::apiSucceed);
    QSignalSpy failed(api, &BaseHttpApi::apiFailed);
    QTest::ignoreMessage(QtDebugMsg, "\"\"  receive data:  \"\"");
    api->send();
    QTRY_COMPARE(succeeded.count(), 1);

    auto *access = manager->findChild<QNetworkAccessManager *>();
    QVERIFY(access);
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    access->setNetworkAccessible(QNetworkAccessManager::NotAccessible);
    QCOMPARE(access->networkAccessible(), QNetworkAccessManager::NotAccessible);

    QTest::ignoreMessage(QtDebugMsg, "\"\"  receive data:  \"\"");
    api->send();
    QTRY_COMPARE(succeeded.count(), 2);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(access->networkAccessible(), QNetworkAccessManager::Accessible);
    QT_WARNING_POP
    QCOMPARE(server->requests().size(), 2);
}

void tst_BaseHttpApi::refusalsLeaveTheObjectIdleAndSilent()
{
    TestApi *noUrl = makeApi(1, QString());
    QSignalSpy noUrlSucceeded(noUrl, &BaseHttpApi::apiSucceed);
    QSignalSpy noUrlFailed(noUrl, &BaseHttpApi::apiFailed);
    QTest::ignoreMessage(QtDebugMsg, "\"\"  http url is empty");
    noUrl->send();

    auto *noManager = new TestApi(manager);
    noManager->setMethod(1);
    noManager->setHost(server->url(QStringLiteral("/post")));
    QSignalSpy noManagerSucceeded(noManager, &BaseHttpApi::apiSucceed);
    QSignalSpy noManagerFailed(noManager, &BaseHttpApi::apiFailed);
    QTest::ignoreMessage(QtDebugMsg, "Send() networkReplay is nullptr");
    noManager->send();

    TestApi *otherMethod = makeApi(2, server->url(QStringLiteral("/post")));
    QSignalSpy otherSucceeded(otherMethod, &BaseHttpApi::apiSucceed);
    QSignalSpy otherFailed(otherMethod, &BaseHttpApi::apiFailed);
    otherMethod->send();

    QCoreApplication::processEvents();
    QCOMPARE(noUrlSucceeded.count() + noUrlFailed.count(), 0);
    QCOMPARE(noManagerSucceeded.count() + noManagerFailed.count(), 0);
    QCOMPARE(otherSucceeded.count() + otherFailed.count(), 0);

    // Still idle: given a manager, the same object sends at once, without a "running" refusal.
    noManager->setNetworkManager(manager);
    QTest::ignoreMessage(QtDebugMsg, "\"\"  receive data:  \"\"");
    noManager->send();
    QTRY_COMPARE(noManagerSucceeded.count(), 1);
    QCOMPARE(server->requests().size(), 1);
}

void tst_BaseHttpApi::replyBodyIsBounded_data()
{
    QTest::addColumn<int>("framing");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("endless");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<int>("busyMs"); // the GUI thread busy once the reply's headers are in
    QTest::addColumn<QVector<int>>("chunks"); // chunked: the body's chunks, written at once
    QTest::addColumn<int>("lastChunkPauseMs"); // and the last chunk this long after them

    const qint64 offered = 400 * 1000 * 1000;
    const qint64 bound = BaseHttpApi::maxReplySize;
    QTest::newRow("400 MB with a Content-Length") << int(TestHttpServer::ContentLength) << offered
                                                  << false << false << 0 << QVector<int>() << 0;
    QTest::newRow("chunks that never end, 400 MB offered")
        << int(TestHttpServer::Chunked) << offered << true << false << 0 << QVector<int>() << 0;
    QTest::newRow("chunks that never end while the GUI thread is busy for 2 s")
        << int(TestHttpServer::Chunked) << offered << true << false << 2000 << QVector<int>() << 0;
    QTest::newRow("400 MB until the connection closes")
        << int(TestHttpServer::UntilClose) << offered << false << false << 0 << QVector<int>() << 0;
    QTest::newRow("one byte past the bound, with a Content-Length")
        << int(TestHttpServer::ContentLength) << bound + 1 << false << false << 0 << QVector<int>()
        << 0;
    QTest::newRow("one byte past the bound, chunked")
        << int(TestHttpServer::Chunked) << bound + 1 << false << false << 0 << QVector<int>() << 0;
    QTest::newRow("at the bound, with a Content-Length")
        << int(TestHttpServer::ContentLength) << bound << false << true << 0 << QVector<int>() << 0;
    QTest::newRow("at the bound, chunked")
        << int(TestHttpServer::Chunked) << bound << false << true << 0 << QVector<int>() << 0;
    // The network layer takes the second chunk only once the first has been read, and reads
    // nothing more of the connection until then: the last chunk is left unread.
    QTest::newRow("at the bound, chunked, two chunks at once and the last one later")
        << int(TestHttpServer::Chunked) << bound << false << true << 0
        << QVector<int> {40000, int(bound) - 40000} << 200;
}

void tst_BaseHttpApi::replyBodyIsBounded()
{
    QFETCH(int, framing);
    QFETCH(qint64, size);
    QFETCH(bool, endless);
    QFETCH(bool, succeeds);
    QFETCH(int, busyMs);
    QFETCH(QVector<int>, chunks);
    QFETCH(int, lastChunkPauseMs);

    TestHttpServer::Reply reply
        = TestHttpServer::streamed(size, TestHttpServer::Framing(framing), endless);
    reply.chunks = chunks;
    reply.lastChunkPauseMs = lastChunkPauseMs;
    ServiceThread service(reply);
    TestApi *api = makeApi(1, service.url());
    api->setBody(QStringLiteral("[]"));
    QSignalSpy succeeded(api, &BaseHttpApi::apiSucceed);
    QSignalSpy failed(api, &BaseHttpApi::apiFailed);

    auto log = std::make_unique<LogCapture>();
    const bool peakReset = ProcessStatus::resetPeak();
    const qint64 before = ProcessStatus::memoryKiB(0, peakReset ? "VmRSS" : "VmHWM");
    QVERIFY(before > 0);
    api->send();
    if (busyMs > 0) {
        auto *reply = manager->findChild<QNetworkReply *>();
        QVERIFY(reply);
        connect(reply, &QNetworkReply::metaDataChanged, this,
                [busyMs] { QThread::msleep(ulong(busyMs)); });
    }
    QTRY_COMPARE_WITH_TIMEOUT(succeeded.count() + failed.count(), 1, 15000);
    const qint64 grownKiB = ProcessStatus::memoryKiB(0, "VmHWM") - before;
    const QStringList lines = log->messages();
    log.reset();
    qInfo("peak grew by %lld KiB, %lld body bytes offered", grownKiB, service.streamedBytes());

    if (succeeds) {
        QCOMPARE(succeeded.count(), 1);
        QCOMPARE(succeeded.first().at(0).toByteArray(), QByteArray(int(size), '\0'));
    } else {
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().at(0).toInt(), int(ErrorDefine::HTTP_REPLY_ERROR));
        QCOMPARE(failed.first().at(1).toInt(), 200);
        QCOMPARE(failed.first().at(2).toString(),
                 QStringLiteral("reply body larger than %1 bytes").arg(BaseHttpApi::maxReplySize));
        // The reply was let go: its connection closes, even the one that would never end.
        QTRY_COMPARE(service.closedConnections(), 1);
    }
    // Nothing more is to come: neither a time-out nor a second outcome.
    QVERIFY(!api->isBusy());
    QCoreApplication::processEvents();
    QCOMPARE(succeeded.count() + failed.count(), 1);

    QVERIFY2(grownKiB < 64 * 1024, qPrintable(QString::number(grownKiB)));
    if (size > 64 * 1024 * 1024)
        QVERIFY2(service.streamedBytes() < 64 * 1024 * 1024,
                 qPrintable(QString::number(service.streamedBytes())));
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().size() < 2048, qPrintable(lines.first().left(200)));
    if (succeeds)
        QCOMPARE(lines.first(),
                 QStringLiteral("\"\"  receive data:  \"")
                     + QString(QStringLiteral("\\x00")).repeated(256)
                     + QStringLiteral("\" and %1 more bytes").arg(size - 256));
    else
        QCOMPARE(lines.first(),
                 QStringLiteral("\"\"  network status code : 200 , error :  \"reply body larger "
                                "than %1 bytes\"")
                     .arg(BaseHttpApi::maxReplySize));
}

QRV_TEST_MAIN(tst_BaseHttpApi)
#include "tst_basehttpapi.moc"
