#include "reporter.h"

#include "basehttpapi.h"
#include "datacenter.h"
#include "pcinfo.h"
#include "productregistry.h"
#include "reportsettings.h"
#include "systemstatus.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QScreen>
#include <QSysInfo>
#include <QTimer>
#include <QUuid>

#include <vector>

namespace {

const int maxBatch = 100;
const int destructorWaitMs = 500;

const QString contentType = QStringLiteral("application/json");

QString nowSeconds()
{
    return QString::number(QDateTime::currentDateTime().toSecsSinceEpoch());
}

qint64 nowMs()
{
    return QDateTime::currentDateTime().toMSecsSinceEpoch();
}

int mib(unsigned long long bytes)
{
    return static_cast<int>(bytes >> 20);
}

QString actionName(int action)
{
    const QMetaObject &meta = ReportDefine::staticMetaObject;
    const QMetaEnum actions = meta.enumerator(meta.indexOfEnumerator("ReportActionType"));
    return QString::fromLatin1(actions.valueToKey(action)).toLower();
}

QJsonObject qrvObject(int value)
{
    return QJsonObject {{QStringLiteral("qrv"), value}};
}

} // namespace

Reporter::Reporter(QObject *parent)
    : HttpNetworkManager(parent)
    , signKey(QStringLiteral(QRV_REPORT_SIGN_KEY))
    , signAlgorithm("sha1")
{ }

Reporter::~Reporter()
{
    if (busy && api) {
        QEventLoop loop;
        connect(api, &BaseHttpApi::apiSucceed, &loop, &QEventLoop::quit);
        QTimer::singleShot(destructorWaitMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    pendingEvents.clear();
    sendingEvents.clear();
}

void Reporter::report(ReportActionType action, const QMap<QString, QString> &params)
{
    QJsonObject event;
    appendEventHeader(event);
    const QJsonObject device = deviceInfo();

    const ProductConfig config = DataCenter::instance()->config;

    QJsonObject versionInfo;
    versionInfo.insert(QStringLiteral("client_version"), config.LauncherVersion);
    versionInfo.insert(QStringLiteral("log_version"), QStringLiteral("1.0.0"));
    versionInfo.insert(QStringLiteral("appid"), config.InstallerSingleId);

    QJsonObject body;
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        body.insert(it.key(), it.value());
    body.insert(QStringLiteral("game_key"), QStringLiteral("qrv"));

    QJsonObject logInfo;
    logInfo.insert(QStringLiteral("log_time"), nowSeconds());
    logInfo.insert(QStringLiteral("session_id"), QString());
    logInfo.insert(QStringLiteral("action_name"), actionName(action));
    logInfo.insert(QStringLiteral("c_body"), body);

    QJsonObject userInfo;
    userInfo.insert(QStringLiteral("aid"), QString());

    QJsonObject upload;
    upload.insert(QStringLiteral("deviceInfo"), device);
    upload.insert(QStringLiteral("versionInfo"), versionInfo);
    upload.insert(QStringLiteral("logInfo"), logInfo);
    upload.insert(QStringLiteral("userInfo"), userInfo);
    upload.insert(QStringLiteral("event_time_ms"), nowMs());
    upload.insert(QStringLiteral("qrv_source"), DataCenter::instance()->installSource());
    upload.insert(QStringLiteral("qrv_upgrade_type"), QString());
    event.insert(QStringLiteral("uploadContent"), upload);

    pendingEvents.append(event);
    sendPending();
}

QJsonObject Reporter::deviceInfo() const
{
    DataCenter *center = DataCenter::instance();
    const ProductConfig config = center->config;
    QJsonObject info;
    info.insert(QStringLiteral("ip"), PcInfo::localIpv4());
    info.insert(QStringLiteral("platform"), QStringLiteral("pc"));
    info.insert(QStringLiteral("system_info"), QSysInfo::prettyProductName());
    info.insert(QStringLiteral("device_model"), QStringLiteral("pc"));
    info.insert(QStringLiteral("device_name"), QSysInfo::machineHostName());
    info.insert(QStringLiteral("env"), config.EnvValue);
    info.insert(QStringLiteral("lang"), center->currentLanguage());
    info.insert(QStringLiteral("bundle_id"),
                config.Region == QLatin1String("cn") ? QStringLiteral("com.Tavrin.QRV")
                                                     : QStringLiteral("com.Corvalith.QRV"));

    const QList<QScreen *> screens = QGuiApplication::screens();
    if (!screens.isEmpty())
        info.insert(QStringLiteral("dpi"),
                    QString::number(screens.first()->physicalDotsPerInch(), 'g', 6));
    // Without a primary screen the size is reported as 0 x 0.
    const QScreen *primary = QGuiApplication::primaryScreen();
    const QSize size = primary ? primary->size() : QSize(0, 0);
    info.insert(QStringLiteral("sci_x"), size.width());
    info.insert(QStringLiteral("sci_y"), size.height());
    info.insert(QStringLiteral("scn"), screens.size());
    info.insert(QStringLiteral("ost"), QSysInfo::productType());
    info.insert(QStringLiteral("compatibility_mode"), QString());
    info.insert(QStringLiteral("osv"), QSysInfo::productVersion());
    info.insert(QStringLiteral("osb"), QSysInfo::kernelVersion());

    // A failed memory query reports 0 for both figures.
    MEMORYSTATUSEX memory = {};
    memory.dwLength = sizeof(memory);
    const bool haveMemory = GlobalMemoryStatusEx(&memory) != FALSE;
    info.insert(QStringLiteral("remain_memory"), haveMemory ? mib(memory.ullAvailPhys) : 0);
    info.insert(QStringLiteral("total_memory"), haveMemory ? mib(memory.ullTotalPhys) : 0);

    std::vector<wchar_t> dir(static_cast<size_t>(center->installDir.size()) * 2 + 1, L'\0');
    center->installDir.toWCharArray(dir.data());
    ULARGE_INTEGER available = {};
    ULARGE_INTEGER total = {};
    ULARGE_INTEGER free = {};
    const bool haveDisk = !center->installDir.isEmpty()
        && GetDiskFreeSpaceExW(dir.data(), &available, &total, &free) != FALSE;
    info.insert(QStringLiteral("disk_space"), qrvObject(haveDisk ? mib(total.QuadPart) : 0));
    info.insert(QStringLiteral("remain_space"), qrvObject(haveDisk ? mib(free.QuadPart) : 0));

    info.insert(QStringLiteral("cpu"), PcInfo::cpuName());
    info.insert(QStringLiteral("gpu"), PcInfo::gpuNames());
    ProductRegistry *registry = center->productRegistry();
    info.insert(QStringLiteral("game_device_id"), registry->gameDeviceId());
    info.insert(QStringLiteral("device_id"), registry->deviceId());
    info.insert(QStringLiteral("v2_game_device_id"), QString());
    info.insert(QStringLiteral("device_fp"), registry->deviceFingerprint());
    return info;
}

void Reporter::appendEventHeader(QJsonObject &event)
{
    event.insert(QStringLiteral("applicationId"), 900021);
    event.insert(QStringLiteral("applicationName"), QStringLiteral("qrv"));
    event.insert(QStringLiteral("eventId"), 100019);
    event.insert(QStringLiteral("eventName"), QStringLiteral("qrv"));
    event.insert(QStringLiteral("eventTime"), nowSeconds());
    static const QRegularExpression decoration(QStringLiteral("[-{}]"));
    QString msgId = QUuid::createUuid().toString();
    msgId.remove(decoration);
    event.insert(QStringLiteral("msgId"), QString(msgId + QString::number(nowMs())));
}

void Reporter::sendPending()
{
    if (pendingEvents.isEmpty() || busy)
        return;
    busy = true;
    const int n = pendingEvents.size();
    if (n <= maxBatch) {
        sendingEvents = pendingEvents;
        pendingEvents.clear();
    } else {
        sendingEvents = pendingEvents.mid(n - maxBatch);
        pendingEvents.erase(pendingEvents.begin() + (n - maxBatch), pendingEvents.end());
    }
    postBatch();
}

QByteArray Reporter::batchBody(const QList<QJsonObject> &events)
{
    QJsonArray array;
    for (const QJsonObject &event : events)
        array.append(event);
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

QMap<QString, QString> Reporter::requestHeaders(const QByteArray &body) const
{
    const QByteArray date = QByteArray::number(nowMs());
    const QByteArray contentMd5 = QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex();
    const QByteArray signedText = QByteArrayLiteral("POST\n") + contentMd5 + '\n'
        + contentType.toUtf8() + '\n' + date + '\n' + signAlgorithm + '\n' + signKey.toUtf8();
    const QByteArray signature
        = QCryptographicHash::hash(signedText, QCryptographicHash::Sha1).toHex();

    QMap<QString, QString> headers;
    headers.insert(QStringLiteral("Authorization"), QString::fromLatin1(signature));
    headers.insert(QStringLiteral("Content-MD5"), QString::fromLatin1(contentMd5));
    headers.insert(QStringLiteral("Content-Type"), contentType);
    headers.insert(QStringLiteral("Date"), QString::fromLatin1(date));
    headers.insert(QStringLiteral("cms-signature"), QString::fromLatin1(signAlgorithm));
    return headers;
}

void Reporter::postBatch()
{
    const QByteArray body = batchBody(sendingEvents);
    BaseHttpApi *request = httpApi();
    request->setHeaders(requestHeaders(body));
    // The JSON writer's UTF-8 survives the trip through QString unchanged, so the request
    // carries exactly the bytes the digest was taken of.
    request->setBody(QString::fromUtf8(body));
    request->send();
}

BaseHttpApi *Reporter::httpApi()
{
    if (api)
        return api;
    api = new BaseHttpApi(this);
    api->setMethod(BaseHttpApi::Post);
    const ProductConfig config = DataCenter::instance()->config;
    api->setHost(config.ReportUrl);
    api->setNetworkManager(this);
    connect(api, &BaseHttpApi::apiSucceed, this, &Reporter::onReportSucceeded);
    connect(api, &BaseHttpApi::apiFailed, this, &Reporter::onReportFailed);
    return api;
}

void Reporter::onReportSucceeded(const QByteArray &data)
{
    qDebug() << "Reporter success, data: " << BaseHttpApi::LoggedBody {data};
    busy = false;
}

void Reporter::onReportFailed(int errorCode, int statusCode, const QString &msg)
{
    Q_UNUSED(errorCode)
    qDebug() << "Reporter failed, statusCode: " << statusCode << ",error: " << msg;
    busy = false;
}
