// Building one telemetry event, and serialising and signing a batch of 100.

#include "datacenter.h"
#include "logcapture.h"
#include "reporter.h"
#include "testhttpserver.h"
#include "testsandbox.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTest>

#include <benchmark/benchmark.h>

namespace {

const QMap<QString, QString> params
    = {{QStringLiteral("page"), QStringLiteral("uninstall_page")},
       {QStringLiteral("button"), QStringLiteral("confirm")},
       {QStringLiteral("if_delete_user_data"), QStringLiteral("true")},
       {QStringLiteral("if_delete_game"), QStringLiteral("false")},
       {QStringLiteral("retry_times"), QStringLiteral("0")}};

// Without a report URL the first batch is dropped by the request layer and the reporter stays
// busy, so every later report only builds its event and queues it: no network is involved.
void BM_ReportOneEvent(benchmark::State &state)
{
    DataCenter::instance()->config.ReportUrl.clear();
    // The request layer's one refusal line is not part of what is measured.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    {
        Reporter reporter;
        reporter.report(ReportDefine::QRV_UNINSTALL_SHOW, params);
        for (auto _ : state)
            reporter.report(ReportDefine::QRV_UNINSTALL_CLICK, params);
    }
    QLoggingCategory::setFilterRules(QString());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReportOneEvent)->Unit(benchmark::kMicrosecond);

// 100 events as report() builds them, taken from the body of a real batch.
QList<QJsonObject> realEvents()
{
    TestHttpServer server;
    server.setHolding(true);
    DataCenter::instance()->config.ReportUrl = server.url(QStringLiteral("/report"));
    QList<QJsonObject> events;
    LogCapture log;
    const auto answered = [&log] {
        return !log.messages().filter(QStringLiteral("Reporter success")).isEmpty();
    };
    {
        Reporter reporter;
        reporter.report(ReportDefine::QRV_UNINSTALL_SHOW, params);
        if (!QTest::qWaitFor([&] { return server.requests().size() == 1; }))
            return events;
        for (int i = 0; i < 100; ++i)
            reporter.report(ReportDefine::QRV_UNINSTALL_CLICK, params);
        server.answerHeld();
        if (!QTest::qWaitFor(answered))
            return events;
        // 101 pending: the newest 100 go out together.
        reporter.report(ReportDefine::QRV_SELF_UNINSTALL_END, params);
        if (!QTest::qWaitFor([&] { return server.requests().size() == 2; }))
            return events;
        const QJsonArray batch = QJsonDocument::fromJson(server.lastRequest().body).array();
        for (const QJsonValue &event : batch)
            events.append(event.toObject());
        log.clear();
        server.answerHeld();
        if (!QTest::qWaitFor(answered))
            events.clear();
    }
    DataCenter::instance()->config.ReportUrl.clear();
    return events;
}

// A batch of 100 events written as the request body and signed.
void BM_SerialiseAndSignBatchOf100(benchmark::State &state)
{
    const QList<QJsonObject> events = realEvents();
    if (events.size() != 100) {
        state.SkipWithError("could not collect 100 events");
        return;
    }
    Reporter reporter;
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray body = Reporter::batchBody(events);
        const QMap<QString, QString> headers = reporter.requestHeaders(body);
        benchmark::DoNotOptimize(headers);
        bytes += body.size();
    }
    state.SetBytesProcessed(bytes);
    state.counters["body_bytes"] = double(bytes) / double(state.iterations());
}
BENCHMARK(BM_SerialiseAndSignBatchOf100)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    TestSandbox::current();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
